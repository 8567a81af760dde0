// Reading one character of a key, an extra text, a variable name or a value:
// plain, or written with a backslash or caret escape.
#pragma once

#include "parser/cursor.h"
#include "parser/parser_state.h"

namespace tarnkey {

/// Reads one character at the cursor, which must not be at the end, and moves
/// the cursor past what it used. Returns the value 0 to 255. Never fails:
///   \ and 1-3 octal digits   the number modulo 256
///   \b 13  \e 27  \n 10  \r 13  \t 9   (\b is a carriage return, not 8)
///   \ and any other char c   c itself
///   ^ and any char c         c & 0x1F
///   any other char c         c itself
/// A backslash or caret that ends the text stands for itself (92 or 94), and
/// the cursor never moves past the end.
unsigned char read_escaped_char(Cursor& cursor);

/// read_escaped_char for a cursor at a backslash or a caret.
unsigned char read_escape(Cursor& cursor);

inline unsigned char read_escaped_char(Cursor& cursor) {
  const unsigned char c = *cursor.pos;
  if (c != '\\' && c != '^') [[likely]] {
    ++cursor.pos;
    return c;
  }
  return read_escape(cursor);
}

/// Reports the null character written as the bytes from `start` to the
/// cursor; see take_char.
Flow refuse_null_character(ParserState& state, const unsigned char* start, const Cursor& cursor,
                           Field field);

/// Reads one character of `field` at the cursor and appends it to the
/// current section. A 0x00 would end the entry early for the pager, so it
/// is not appended: it is reported as "null character" and the parse goes
/// on. Returns Flow::section_full as append_byte does.
inline Flow take_char(ParserState& state, Cursor& cursor, Field field) {
  const unsigned char* const start = cursor.pos;
  const unsigned char c = read_escaped_char(cursor);
  if (c != 0) [[likely]]
    return append_byte(state, c);
  return refuse_null_character(state, start, cursor, field);
}

}  // namespace tarnkey
