/*
 * Looks up a message by using its enum value as the table index, then fills in any values.
 */
#include "driver/messages.h"

#include "vocabulary/formatting.h"

namespace tarnkey {

void say(MessageSink& sink, DriverMessage id, std::initializer_list<std::string_view> values) {
  const std::string_view text = DRIVER_MESSAGES[static_cast<std::size_t>(id)].text;
  if (values.size() == 0) return sink.write(text);
  sink.write(fill(text, values));
}

}  // namespace tarnkey
