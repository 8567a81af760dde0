// Reading one character of a key, an extra text, a variable name or a value:
// plain, or written with a backslash or caret escape.
#pragma once

#include "parser/cursor.h"
#include "parser/findings.h"
#include "parser/parser_state.h"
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

/// read_char at the cursor, which it moves past the character. The cursor
/// must not be at the end.
inline unsigned char read_escaped_char(Cursor& cursor) {
  const CharRead read = read_char(cursor.pos, cursor.end);
  cursor.pos = read.next;
  return read.value;
}

/// Reads one character of `field` at `p` and appends it to `section`,
/// moving `p` past it. A 0x00 would end the entry early for the pager, so
/// it is not appended: it is reported as "null character" and the parse
/// goes on.
inline void take_char(ParserState& state, SectionTable& section, const unsigned char*& p,
                      const unsigned char* end, Field field) {
  const CharRead read = read_char(p, end);
  if (read.value == 0) [[unlikely]]
    report_null_character(state, {p, read.next}, field);
  else
    section.append(read.value);
  p = read.next;
}

}  // namespace tarnkey
