#include "parser/variable.h"

#include "parser/diagnostics.h"
#include "parser/escape.h"
#include "parser/warnings.h"

namespace tarnkey {

namespace {

Flow parse_variable(ParserState& state, Bytes text, EntryShape& shape) {
  EntryWriter out(state);
  const unsigned char* p = text.data();
  const unsigned char* const end = p + text.size();

  // The name: the first character is always taken, even an "=". The stop
  // test looks after the escape was read, so "\ " and "\=" stay in the name.
  do {
    if (!take_char(state, out, p, end, Field::name)) return report_section_full(state);
  } while (p != end && !is_blank(*p) && *p != '=');
  shape.key = {text.data(), p};
  if (!out.put(0)) return report_section_full(state);

  p = skip_blanks(p, end);
  if (p == end || *p != '=') {
    report_missing_equals(state, shape.key, {p, end});
    return Flow::go_on;
  }
  if (!out.put(VARIABLE_MARK)) return report_section_full(state);

  // The value may be empty; its inner and trailing blanks belong to it.
  p = skip_blanks(p + 1, end);
  shape.text = {p, end};
  while (p != end)
    if (!take_char(state, out, p, end, Field::value)) return report_section_full(state);
  return out.put(0) ? Flow::go_on : report_section_full(state);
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
