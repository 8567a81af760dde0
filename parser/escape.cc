#include "parser/escape.h"

#include "parser/diagnostics.h"

namespace tarnkey {

namespace {

constexpr bool is_octal_digit(unsigned char c) { return c >= '0' && c <= '7'; }

unsigned char read_after_backslash(Cursor& cursor) {
  const unsigned char c = *cursor.pos++;
  if (is_octal_digit(c)) {
    unsigned value = c - '0';
    for (int digits = 1; digits < 3 && !cursor.at_end() && is_octal_digit(cursor.peek()); ++digits)
      value = (value * 8 + (*cursor.pos++ - '0')) & 0xFF;
    return static_cast<unsigned char>(value);
  }
  switch (c) {
    case 'b':  // a carriage return, like \r; existing sources rely on it
    case 'r':
      return 13;
    case 'e':
      return 27;
    case 'n':
      return 10;
    case 't':
      return 9;
    default:
      return c;
  }
}

}  // namespace

Flow refuse_null_character(ParserState& state, const unsigned char* start, const Cursor& cursor,
                           Field field) {
  report_null_character(state, {start, cursor.pos}, field);
  return Flow::go_on;
}

unsigned char read_escape(Cursor& cursor) {
  const unsigned char c = *cursor.pos++;
  if (cursor.at_end()) return c;
  if (c == '\\') return read_after_backslash(cursor);
  return static_cast<unsigned char>(*cursor.pos++ & 0x1F);
}

}  // namespace tarnkey
