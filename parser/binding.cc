#include "parser/binding.h"

#include "parser/escape.h"

namespace tarnkey {

unsigned char lookup_action(ParserState& state, std::string_view word) {
  if (const ActionIndex* index = state.section(state.current).actions)
    if (auto code = index->find(word)) return *code;
  report_line_error(state, "unknown action");
  return ACTION_UNKNOWN;
}

Flow parse_binding_line(ParserState& state, Bytes text) {
  Cursor cursor(text);

  // The key: the first character is always read, so an escaped blank can be
  // a key of its own. Characters past the sixteenth are dropped one by one.
  int count = 0;
  do {
    const unsigned char c = read_escaped_char(cursor);
    if (++count > MAX_KEY_CHARS)
      report_line_error(state, "command too long");
    else if (append_char(state, c) == Flow::section_full)
      return Flow::section_full;
  } while (!cursor.at_blank_or_end());
  if (append_byte(state, 0) == Flow::section_full) return Flow::section_full;

  cursor.skip_blanks();
  if (cursor.at_end()) {
    report_line_error(state, "missing action");
    return Flow::go_on;
  }

  // The action word is taken literally, without escapes.
  const unsigned char* word_start = cursor.pos;
  cursor.skip_to_blank();
  const std::string_view word(reinterpret_cast<const char*>(word_start),
                              static_cast<std::size_t>(cursor.pos - word_start));
  const unsigned char code = lookup_action(state, word);

  cursor.skip_blanks();
  if (cursor.at_end()) return append_byte(state, code);

  // The extra text runs to the end of the line, inner and trailing blanks
  // included.
  if (append_byte(state, code | EXTRA_FLAG) == Flow::section_full) return Flow::section_full;
  while (!cursor.at_end())
    if (append_char(state, read_escaped_char(cursor)) == Flow::section_full)
      return Flow::section_full;
  return append_byte(state, 0);
}

}  // namespace tarnkey
