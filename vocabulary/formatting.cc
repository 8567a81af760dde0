/*
 * Builds message text by appending hexadecimal digits or filled patterns.
 */
#include "vocabulary/formatting.h"

namespace tarnkey {

void append_hex(std::string& out, unsigned char byte) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  out += digits[byte >> 4];
  out += digits[byte & 15];
}

std::string fill(std::string_view pattern, std::span<const std::string_view> values) {
  std::string text;
  auto value = values.begin();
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
