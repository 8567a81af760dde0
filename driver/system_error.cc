/*
 * Fetches the platform's description of an error code and says it, choosing the message by whether
 * there is a name.
 */
#include "driver/system_error.h"

#include <string>

#include "driver/messages.h"

namespace tarnkey {

void say_system_error(MessageSink& sink, std::string_view name, platform::SystemError error) {
  const std::string description = platform::describe(error);
  if (name.empty())
    say(sink, DriverMessage::system_error_unnamed, {description});
  else
    say(sink, DriverMessage::system_error, {name, description});
}

}  // namespace tarnkey
