#include "parser/variable.h"

#include "parser/escape.h"

namespace tarnkey {

Flow parse_variable_line(ParserState& state, Bytes text) {
  Cursor cursor(text);

  // The name: the first character is always taken, even an "=". The stop
  // test looks after the escape was read, so "\ " and "\=" stay in the name.
  do {
    if (append_char(state, read_escaped_char(cursor)) == Flow::section_full)
      return Flow::section_full;
  } while (!cursor.at_blank_or_end() && cursor.peek() != '=');
  if (append_byte(state, 0) == Flow::section_full) return Flow::section_full;

  cursor.skip_blanks();
  if (cursor.at_end() || cursor.peek() != '=') {
    report_line_error(state, "missing =");
    return Flow::go_on;
  }
  ++cursor.pos;
  if (append_byte(state, VARIABLE_MARK) == Flow::section_full) return Flow::section_full;

  // The value may be empty; its inner and trailing blanks belong to it.
  cursor.skip_blanks();
  while (!cursor.at_end())
    if (append_char(state, read_escaped_char(cursor)) == Flow::section_full)
      return Flow::section_full;
  return append_byte(state, 0);
}

}  // namespace tarnkey
