#include "driver/arguments.h"

#include "driver/paths.h"

namespace tarnkey {

Arguments parse_arguments(int count, const char* const* vector, MessageSink& warnings) {
  Arguments result;
  // The program name alone never reaches the default source.
  if (count <= 1) return result;

  int remaining = count - 1;
  const char* const* argument = vector + 1;
  while (remaining > 0 && (*argument)[0] == '-' && (*argument)[1] != '\0') {
    const char* text = *argument;
    if (text[1] == 'V') {
      result.action = Arguments::Action::version;
      return result;
    }
    if (text[1] != 'o') return result;
    if (text[2] != '\0') {
      result.output = text + 2;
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
  result.input = remaining == 1 ? std::string(*argument) : home_file_path("tarnkey.ini", warnings);
  result.action = Arguments::Action::compile;
  return result;
}

}  // namespace tarnkey
