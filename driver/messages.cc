#include "driver/messages.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "vocabulary/formatting.h"
#include "vocabulary/text_display.h"

namespace tarnkey {

void say(MessageSink& sink, DriverMessage id, std::initializer_list<std::string_view> values) {
  const std::string_view text = DRIVER_MESSAGES[static_cast<std::size_t>(id)].text;
  if (values.size() == 0) return sink.write(text);
  // Each value, a name above all, with its control characters shown; as it
  // is where none has any, as nearly every message.
  if (std::none_of(values.begin(), values.end(), holds_control))
    return sink.write(fill(text, values));
  std::vector<std::string> safe;
  safe.reserve(values.size());
  for (const std::string_view value : values) safe.push_back(terminal_safe(value));
  const std::vector<std::string_view> shown(safe.begin(), safe.end());
  sink.write(fill(text, shown));
}

}  // namespace tarnkey
