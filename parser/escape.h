// Reading the characters of a key, an extra text, a variable name or a
// value into a section, in the source notation.
#pragma once

#include "parser/cursor.h"
#include "parser/findings.h"
#include "parser/parser_state.h"
#include "vocabulary/fields.h"
#include "vocabulary/notation.h"

namespace tarnkey {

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
/// goes on. `field_start` is where a key or a name starts, which must not
/// be left empty; null for a text, which may be.
inline void take_char(ParserState& state, SectionTable& section, const unsigned char*& p,
                      const unsigned char* end, Field field,
                      const unsigned char* field_start = nullptr) {
  const CharRead read = read_char(p, end);
  if (read.value == 0) [[unlikely]]
    flag_null_character(state, {p, read.next}, field,
                        p == field_start && (read.next == end || is_blank(*read.next) ||
                                             (field == Field::name && *read.next == '=')));
  else
    section.append(read.value);
  p = read.next;
}

}  // namespace tarnkey
