#include "parser/variable.h"

#include "parser/cursor.h"
#include "parser/diagnostics.h"
#include "parser/escape.h"
#include "parser/warnings.h"

namespace tarnkey {

namespace {

// The parse; `shape`, in a detailed run only, learns where the entry's
// fields are for the warnings.
inline Flow parse_variable(ParserState& state, Bytes text, const unsigned char* readable,
                           EntryShape* shape) {
  SectionTable& section = state.section(state.current);
  const unsigned char* p = text.data();
  const unsigned char* const end = p + text.size();

  // The name: the first character is always taken, even an "=". The stop
  // test looks after the escape was read, so "\ " and "\=" stay in the name.
  do {
    if (!take_char(state, section, p, end, Field::name)) return report_section_full(state);
  } while (p != end && !is_blank(*p) && *p != '=');
  const Bytes name{text.data(), p};
  if (shape != nullptr) shape->key = name;
  if (!section.append(0)) return report_section_full(state);

  p = skip_blanks(p, end, readable);
  if (p == end || *p != '=') {
    report_missing_equals(state, name, {p, end});
    return Flow::go_on;
  }
  if (!section.append(VARIABLE_MARK)) return report_section_full(state);

  // The value may be empty; its inner and trailing blanks belong to it.
  p = skip_blanks(p + 1, end, readable);
  if (shape != nullptr) shape->text = {p, end};
  while (p != end)
    if (!take_char(state, section, p, end, Field::value)) return report_section_full(state);
  return section.append(0) ? Flow::go_on : report_section_full(state);
}

}  // namespace

Flow parse_variable_line(ParserState& state, Bytes text, const unsigned char* readable) {
  return parse_and_check(state, Field::name, [&](EntryShape* shape) {
    return parse_variable(state, text, readable, shape);
  });
}

}  // namespace tarnkey
