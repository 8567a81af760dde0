// The source notation of characters, read and written: how a key, an
// extra text, a variable's name or its value writes each byte, plain or
// with a backslash or caret escape. The parser reads it, the decompiler and
// the editor write it, and the table of terminal keys is written in it.
#pragma once

#include <string>
#include <string_view>

#include "vocabulary/bytes.h"
#include "vocabulary/fields.h"

namespace tarnkey {

/// A character read from a text: its value, and where the text goes on.
struct CharRead {
  unsigned char value;
  const unsigned char* next;
};

/// read_char for `p` at a backslash or a caret.
CharRead read_escape(const unsigned char* p, const unsigned char* end);

/// Reads one character at `p`, which must be before `end`. Never fails:
///   \ and 1-3 octal digits   the number modulo 256
///   \b 13  \e 27  \n 10  \r 13  \t 9   (\b is a carriage return, not 8)
///   \ and any other char c   c itself
///   ^ and any char c         c & 0x1F
///   any other char c         c itself
/// A backslash or caret that ends the text stands for itself (92 or 94), and
/// the text never goes on past `end`.
inline CharRead read_char(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = *p;
  if (c != '\\' && c != '^') [[likely]]
    return {c, p + 1};
  return read_escape(p, end);
}

/// Appends `bytes` to `out` as source characters: ESC as \e, tab \t,
/// newline \n, carriage return \r, other control characters as ^X; "#",
/// "\" and "^" after a backslash; well-formed UTF-8 characters as they are,
/// but for the C1 controls; 0x7F and every other byte from 0x80 as three
/// octal digits; blanks as "\ " where a plain one would end a key or a name, or
/// be skipped or lost at either end of a text; "=" as "\=" in a name.
/// `bytes` holds no 0x00. Never fails.
void append_escaped(std::string& out, Bytes bytes, Field field);

/// The bytes that `source`, characters of the notation, stand for, as the
/// parser reads them (a 0x00 included). Never fails.
std::string bytes_written_by(std::string_view source);

}  // namespace tarnkey
