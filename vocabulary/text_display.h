// Showing source bytes to a person on a terminal: which bytes may be shown
// as they are, and how the others are written so that no raw control byte
// reaches the terminal.
#pragma once

#include <cstddef>
#include <string>

#include "vocabulary/bytes.h"

namespace tarnkey {

/// The length of the well-formed UTF-8 sequence that starts at `p`, or 0
/// when there is none there: a byte below 0x80, a stray continuation byte,
/// an overlong form, a surrogate, a value above U+10FFFF, a sequence cut by
/// `end`, or a C1 control character (U+0080 to U+009F), which a terminal
/// may act on.
constexpr std::size_t printable_utf8_length(const unsigned char* p, const unsigned char* end) {
  const std::size_t left = static_cast<std::size_t>(end - p);
  const unsigned char b0 = p[0];
  auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (left < 2 || !continuation(p[1])) return 0;
    return b0 == 0xC2 && p[1] < 0xA0 ? 0 : 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3 || !continuation(p[1]) || !continuation(p[2])) return 0;
    if (b0 == 0xE0 && p[1] < 0xA0) return 0;   // overlong
    if (b0 == 0xED && p[1] >= 0xA0) return 0;  // surrogates
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3])) return 0;
    if (b0 == 0xF0 && p[1] < 0x90) return 0;   // overlong
    if (b0 == 0xF4 && p[1] >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

/// How the character at `p` (before `end`) is shown: printable ASCII and
/// printable UTF-8 characters as they are, a tab as a tab, other control
/// characters in the source notation (^[ for ESC), DEL and every other byte
/// as a backslash and three octal digits.
struct ShownChar {
  enum class Form : unsigned char {
    as_it_is,  // the bytes themselves: printable ASCII, a tab, a UTF-8 character
    caret,     // "^" and a letter: a control character
    octal,     // a backslash and three octal digits: DEL and every other byte
  };
  Form form;
  std::size_t bytes;    // of the source that it stands for
  std::size_t columns;  // that it takes on the screen; 1 for a tab
};
ShownChar shown_char(const unsigned char* p, const unsigned char* end);

/// Appends `bytes` as shown_char shows them. Never fails.
void append_shown(std::string& out, Bytes bytes);

/// Appends `c` as a backslash and three octal digits, as the source
/// notation writes any byte.
void append_octal(std::string& out, unsigned char c);

}  // namespace tarnkey
