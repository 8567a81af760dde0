// The system error report for a file: "name: description\n", as the C
// library's perror prints it.
#pragma once

#include <string_view>

#include "driver/platform.h"
#include "report/message_sink.h"

namespace tarnkey {

/// Writes "name: description of error\n" to the sink; for an empty name
/// only the description and the newline, as perror does. Never fails.
void say_system_error(MessageSink& sink, std::string_view name, platform::SystemError error);

}  // namespace tarnkey
