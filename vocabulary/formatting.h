// Formatting the texts of messages: numbers in decimal, bytes in hexadecimal,
// and patterns whose "{}" marks are filled in order. None of these fails.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace tarnkey {

/// `value` in decimal, in a buffer of its own: a message that is written
/// out at once (each "line N: " of a plain run) needs no string built.
template <std::integral Number>
class Decimal {
 public:
  explicit Decimal(Number value)
      : size_(static_cast<std::size_t>(std::to_chars(digits_, digits_ + sizeof digits_, value).ptr -
                                       digits_)) {}
  std::string_view text() const { return {digits_, size_}; }

  static constexpr std::size_t capacity = 24;

 private:
  // Every digit and a sign, so that std::to_chars cannot run out of room.
  static_assert(std::numeric_limits<Number>::digits10 + 2 <= capacity);

  char digits_[capacity];
  std::size_t size_;
};

/// Appends `value` in decimal.
template <std::integral Number>
void append_number(std::string& out, Number value) {
  out += Decimal(value).text();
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
std::string fill(std::string_view pattern, std::span<const std::string_view> values);
inline std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  return fill(pattern, std::span<const std::string_view>(values.begin(), values.size()));
}

}  // namespace tarnkey
