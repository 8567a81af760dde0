#include "parser/binding.h"

#include "parser/diagnostics.h"
#include "parser/escape.h"
#include "parser/warnings.h"

namespace tarnkey {

namespace {

std::string_view as_word(Bytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Flow parse_binding(ParserState& state, Bytes text, EntryShape& shape) {
  Cursor cursor(text);

  // The key: the first character is always read, so an escaped blank can be
  // a key of its own. Characters past the sixteenth are read and dropped.
  int count = 0;
  do {
    if (++count > MAX_KEY_CHARS)
      read_escaped_char(cursor);
    else if (take_char(state, cursor, Field::key) == Flow::section_full)
      return Flow::section_full;
  } while (!cursor.at_blank_or_end());
  shape.key = {text.data(), cursor.pos};
  if (count > MAX_KEY_CHARS) report_long_key(state, shape.key, count);
  if (append_byte(state, 0) == Flow::section_full) return Flow::section_full;

  cursor.skip_blanks();
  if (cursor.at_end()) {
    report_missing_action(state, shape.key, cursor.pos);
    return Flow::go_on;
  }

  // The action word is taken literally, without escapes.
  const unsigned char* word_start = cursor.pos;
  cursor.skip_to_blank();
  const Bytes word{word_start, cursor.pos};
  cursor.skip_blanks();
  const unsigned char code = lookup_action(state, as_word(word), {cursor.pos, cursor.end});
  shape.bound = code != ACTION_UNKNOWN;
  if (cursor.at_end()) return append_byte(state, code);

  // The extra text runs to the end of the line, inner and trailing blanks
  // included.
  if (append_byte(state, code | EXTRA_FLAG) == Flow::section_full) return Flow::section_full;
  shape.text = {cursor.pos, cursor.end};
  while (!cursor.at_end())
    if (take_char(state, cursor, Field::extra_text) == Flow::section_full)
      return Flow::section_full;
  return append_byte(state, 0);
}

}  // namespace

unsigned char lookup_action(ParserState& state, std::string_view word, Bytes rest) {
  if (const ActionIndex* index = state.section(state.current).actions)
    if (auto code = index->find(word)) return *code;
  report_unknown_action(state, bytes_of(word), rest);
  return ACTION_UNKNOWN;
}

Flow parse_binding_line(ParserState& state, Bytes text) {
  EntryShape shape{Field::key, {}, {}};
  const Flow flow = parse_binding(state, text, shape);
  if (state.detail != nullptr && flow == Flow::go_on) [[unlikely]]
    check_entry(state, shape);
  return flow;
}

}  // namespace tarnkey
