// The entry point on POSIX systems, where the arguments are bytes already.
#include "driver/program.h"

int main(int argc, char** argv) { return tarnkey::program_entry(argc, argv); }
