// Putting message texts together: numbers in decimal, bytes in hexadecimal,
// and patterns whose "{}" marks are filled in order. None of these fails.
#pragma once

#include <charconv>
#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tarnkey {

/// Appends `value` in decimal.
template <std::integral Number>
void append_number(std::string& out, Number value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

/// `value` in decimal.
template <std::integral Number>
std::string number_text(Number value) {
  std::string text;
  append_number(text, value);
  return text;
}

/// Appends `byte` as two upper-case hexadecimal digits: 0x1B as "1B".
void append_hex(std::string& out, unsigned char byte);

/// `pattern` with each "{}" replaced by the next of `values`; a mark without
/// a value is left out.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace tarnkey
