// Showing source bytes to a person on a terminal: which bytes may be shown
// as they are, and how the others are written so that no raw control byte
// reaches the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vocabulary/bytes.h"

namespace tarnkey {

/// Whether the character `code` is one that a terminal does not show, or
/// shows as nothing or as a plain blank, although it changes what a text
/// means: the zero-width space and joiners, the marks of writing direction,
/// the word joiner and the invisible operators, the soft hyphen, the
/// no-break space, and the byte-order mark in the middle of a text. Returns
/// its name, or an empty text.
constexpr std::string_view invisible_character_name(std::uint32_t code) {
  switch (code) {
    case 0x00A0:
      return "a no-break space";
    case 0x00AD:
      return "a soft hyphen";
    case 0x061C:
      return "an Arabic letter mark";
    case 0x180E:
      return "a Mongolian vowel separator";
    case 0x200B:
      return "a zero-width space";
    case 0x200C:
      return "a zero-width non-joiner";
    case 0x200D:
      return "a zero-width joiner";
    case 0x200E:
      return "a left-to-right mark";
    case 0x200F:
      return "a right-to-left mark";
    case 0x2028:
      return "a line separator";
    case 0x2029:
      return "a paragraph separator";
    case 0x2060:
      return "a word joiner";
    case 0xFEFF:
      return "a byte-order mark";
    default:
      break;
  }
  if ((code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069))
    return "a mark of writing direction";
  if (code >= 0x2061 && code <= 0x2064) return "an invisible operator";
  return {};
}

/// The character that the well-formed UTF-8 sequence of `length` bytes at
/// `p` stands for.
constexpr std::uint32_t utf8_code_point(const unsigned char* p, std::size_t length) {
  if (length == 1) return p[0];
  std::uint32_t code = p[0] & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) code = code << 6 | (p[i] & 0x3F);
  return code;
}

/// The length of the well-formed UTF-8 sequence at `p`, or 0 where there is
/// none: a byte below 0x80, a stray continuation byte, an overlong form, a
/// surrogate, a value above U+10FFFF, or a sequence cut by `end`.
constexpr std::size_t utf8_length(const unsigned char* p, const unsigned char* end) {
  const std::size_t left = static_cast<std::size_t>(end - p);
  const unsigned char b0 = p[0];
  auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (left < 2 || !continuation(p[1])) return 0;
    return 2;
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

/// The length of the printable UTF-8 character at `p`, or 0 where there is
/// none: no well-formed sequence (utf8_length), a C1 control character
/// (U+0080 to U+009F), which a terminal may act on, or a character that a
/// terminal does not show (invisible_character_name).
constexpr std::size_t printable_utf8_length(const unsigned char* p, const unsigned char* end) {
  const std::size_t length = utf8_length(p, end);
  if (length == 0) return 0;
  const std::uint32_t code = utf8_code_point(p, length);
  if (code < 0xA0 || !invisible_character_name(code).empty()) return 0;
  return length;
}

/// The columns that the printable character `code` takes on a terminal: 2
/// for the wide and full-width characters of East Asian scripts and for
/// emoji, 1 for the others.
constexpr std::size_t character_columns(std::uint32_t code) {
  constexpr std::uint32_t WIDE[][2] = {
      {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
      {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
      {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
      {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
  };
  for (const auto& range : WIDE)
    if (code >= range[0] && code <= range[1]) return 2;
  return 1;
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
  std::size_t columns;  // that it takes on the screen (character_columns); 1 for a tab
};
ShownChar shown_char(const unsigned char* p, const unsigned char* end);

/// The columns that `text` takes on a terminal as shown_char shows it.
std::size_t text_columns(std::string_view text);

/// Appends `bytes` as shown_char shows them. Never fails.
void append_shown(std::string& out, Bytes bytes);

/// `text`, a value that a message prints (a file's name above all), as it
/// may reach a terminal: as it is where it holds no control character (C0
/// but the tab, DEL, C1 whether written in UTF-8 or as a lone byte); else
/// as append_shown shows it, so that a crafted name can neither act on the
/// terminal nor fake a line of output. Never fails.
std::string terminal_safe(std::string_view text);

/// Whether `text` holds a control character that terminal_safe shows.
bool holds_control(std::string_view text);

/// Appends `c` as a backslash and three octal digits, as the source
/// notation writes any byte.
void append_octal(std::string& out, unsigned char c);

}  // namespace tarnkey
