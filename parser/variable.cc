#include "parser/variable.h"

#include "parser/diagnostics.h"
#include "parser/escape.h"
#include "parser/warnings.h"

namespace tarnkey {

namespace {

Flow parse_variable(ParserState& state, Bytes text, EntryShape& shape) {
  Cursor cursor(text);

  // The name: the first character is always taken, even an "=". The stop
  // test looks after the escape was read, so "\ " and "\=" stay in the name.
  do {
    if (take_char(state, cursor, Field::name) == Flow::section_full) return Flow::section_full;
  } while (!cursor.at_blank_or_end() && cursor.peek() != '=');
  shape.key = {text.data(), cursor.pos};
  if (append_byte(state, 0) == Flow::section_full) return Flow::section_full;

  cursor.skip_blanks();
  if (cursor.at_end() || cursor.peek() != '=') {
    report_missing_equals(state, shape.key, {cursor.pos, cursor.end});
    return Flow::go_on;
  }
  ++cursor.pos;
  if (append_byte(state, VARIABLE_MARK) == Flow::section_full) return Flow::section_full;

  // The value may be empty; its inner and trailing blanks belong to it.
  cursor.skip_blanks();
  shape.text = {cursor.pos, cursor.end};
  while (!cursor.at_end())
    if (take_char(state, cursor, Field::value) == Flow::section_full) return Flow::section_full;
  return append_byte(state, 0);
}

}  // namespace

Flow parse_variable_line(ParserState& state, Bytes text) {
  EntryShape shape{Field::name, {}, {}};
  const Flow flow = parse_variable(state, text, shape);
  if (state.detail != nullptr && flow == Flow::go_on) [[unlikely]]
    check_entry(state, shape);
  return flow;
}

}  // namespace tarnkey
