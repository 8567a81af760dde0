#include "driver/arguments.h"

#include <string_view>

#include "driver/platform.h"

namespace tarnkey {

Arguments parse_arguments(int count, const char* const* vector) {
  Arguments result;
  // The program name alone never reaches the default source.
  if (count <= 1) return result;

  int remaining = count - 1;
  const char* const* argument = vector + 1;
  while (remaining > 0 && (((*argument)[0] == '-' && (*argument)[1] != '\0') ||
                           platform::asks_for_help(*argument))) {
    const std::string_view text = *argument;
    if (text[1] == 'V' || text == "--version") {
      result.action = Arguments::Action::version;
      return result;
    }
    if (text == "-h" || text == "--help" || platform::asks_for_help(text)) {
      result.action = Arguments::Action::help;
      return result;
    }
    if (text == "-c") {
      result.check_only = true;
    } else if (text == "-W") {
      result.detailed = true;
    } else if (text[1] != 'o') {
      return result;
    } else if (text.size() > 2) {
      result.output = text.substr(2);
    } else {
      if (remaining < 2) return result;
      ++argument;
      --remaining;
      result.output = *argument;
    }
    ++argument;
    --remaining;
  }

  if (remaining > 1) return result;
  if (remaining == 1) result.input = *argument;
  result.action = Arguments::Action::compile;
  return result;
}

}  // namespace tarnkey
