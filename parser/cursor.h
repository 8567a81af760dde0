// A read position inside one line of source text. A line is a run of bytes
// with a known end; every byte, 0x00 included, is a character of the line.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace tarnkey {

using Bytes = std::span<const unsigned char>;

/// The bytes of a text, for parsers and tests that start from a string.
inline Bytes bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

/// The parts of an entry that are read character by character; where a
/// character stands decides how it is written and what a message calls it.
enum class Field : unsigned char {
  key,         // a binding's key: a blank would end it
  extra_text,  // the text after an action: runs to the end of the line
  name,        // a variable's name: a blank or "=" would end it
  value,       // a variable's value: runs to the end of the line
};

/// Only space and tab are blanks, everywhere in the parser.
constexpr bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

struct Cursor {
  const unsigned char* pos;
  const unsigned char* end;

  explicit Cursor(Bytes text) : pos(text.data()), end(text.data() + text.size()) {}

  bool at_end() const { return pos == end; }
  /// The character at the cursor; only valid when !at_end().
  unsigned char peek() const { return *pos; }
  bool at_blank_or_end() const { return at_end() || is_blank(*pos); }

  /// Moves to the first character that is not a blank, or to the end.
  void skip_blanks() {
    while (!at_end() && is_blank(*pos)) ++pos;
  }
  /// Moves to the first blank, or to the end.
  void skip_to_blank() {
    while (!at_end() && !is_blank(*pos)) ++pos;
  }
};

}  // namespace tarnkey
