#include "parser/variable.h"

#include "parser/cursor.h"
#include "parser/entry_shape.h"
#include "parser/escape.h"
#include "parser/findings.h"

namespace tarnkey {

namespace {

// The parse; `shape`, where the line is read closely, learns where the
// entry's fields are.
inline void parse_variable(ParserState& state, Bytes text, const unsigned char* readable,
                           EntryShape* shape) {
  SectionTable& section = state.section(state.current);
  const unsigned char* p = text.data();
  const unsigned char* const end = p + text.size();
  if (shape != nullptr) shape->end = end;

  // The name: the first character is always taken, even an "=". The stop
  // test looks after the escape was read, so "\ " and "\=" stay in the name.
  do {
    take_char(state, section, p, end, Field::name, text.data());
  } while (p != end && !is_blank(*p) && *p != '=');
  const Bytes name{text.data(), p};
  if (shape != nullptr) shape->places.key = name;
  section.append(0);

  p = skip_blanks(p, end, readable);
  if (p == end || *p != '=') return flag_missing_equals(state, name, {p, end});
  section.append(VARIABLE_MARK);

  // The value may be empty; its inner and trailing blanks belong to it.
  p = skip_blanks(p + 1, end, readable);
  if (shape != nullptr) shape->places.text = {p, end};
  while (p != end) take_char(state, section, p, end, Field::value);
  section.append(0);
}

}  // namespace

Flow parse_variable_line(ParserState& state, Bytes text, const unsigned char* readable) {
  return parse_and_check(state, state.section(state.current), Field::name,
                         [&](EntryShape* shape) { parse_variable(state, text, readable, shape); });
}

}  // namespace tarnkey
