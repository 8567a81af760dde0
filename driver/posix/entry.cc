// The entry point on POSIX systems, where the arguments are bytes already.
#include "driver/posix/standard_descriptors.h"
#include "driver/program.h"

int main(int argc, char** argv) {
  tarnkey::platform::guard_standard_descriptors();
  return tarnkey::program_entry(argc, argv);
}
