#include "driver/system_error.h"

#include <cstring>

namespace tarnkey {

void report_system_error(MessageSink& sink, std::string_view name, int err) {
  if (!name.empty()) {
    sink.write(name);
    sink.write(": ");
  }
  sink.write(std::strerror(err));
  sink.write("\n");
}

}  // namespace tarnkey
