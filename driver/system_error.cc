#include "driver/system_error.h"

namespace tarnkey {

void report_system_error(MessageSink& sink, std::string_view name, platform::SystemError error) {
  if (!name.empty()) {
    sink.write(name);
    sink.write(": ");
  }
  sink.write(platform::describe(error));
  sink.write("\n");
}

}  // namespace tarnkey
