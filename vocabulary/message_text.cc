/*
 * Builds message texts by appending to strings, with digits made in a stack buffer and patterns
 * copied piece by piece between their marks.
 */
#include "vocabulary/message_text.h"

#include <charconv>

namespace tarnkey {

void append_number(std::string& out, std::int64_t value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

std::string number_text(std::int64_t value) {
  std::string text;
  append_number(text, value);
  return text;
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string text;
  const std::string_view* value = values.begin();
  for (std::size_t at = 0;;) {
    const std::size_t mark = pattern.find("{}", at);
    // Without a further mark the count exceeds what is left, and substr cuts it to the pattern's
    // tail.
    text.append(pattern.substr(at, mark - at));
    if (mark == std::string_view::npos) return text;
    if (value != values.end()) text.append(*value++);
    at = mark + 2;
  }
}

}  // namespace tarnkey
