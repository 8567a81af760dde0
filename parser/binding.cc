#include "parser/binding.h"

#include "parser/diagnostics.h"
#include "parser/escape.h"
#include "parser/warnings.h"

namespace tarnkey {

namespace {

std::string_view as_word(const unsigned char* begin, const unsigned char* end) {
  return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)};
}

Flow parse_binding(ParserState& state, Bytes text, EntryShape& shape) {
  EntryWriter out(state);
  const unsigned char* p = text.data();
  const unsigned char* const end = p + text.size();

  // The key: the first character is always read, so an escaped blank can be
  // a key of its own. Characters past the sixteenth are read and dropped.
  int count = 0;
  do {
    if (++count > MAX_KEY_CHARS)
      p = read_char(p, end).next;
    else if (!take_char(state, out, p, end, Field::key))
      return report_section_full(state);
  } while (p != end && !is_blank(*p));
  shape.key = {text.data(), p};
  if (count > MAX_KEY_CHARS) report_long_key(state, shape.key, count);
  if (!out.put(0)) return report_section_full(state);

  p = skip_blanks(p, end);
  if (p == end) {
    report_missing_action(state, shape.key, p);
    return Flow::go_on;
  }

  // The action word is taken literally, without escapes.
  const unsigned char* const word = p;
  p = skip_to_blank(p, end);
  const std::string_view action = as_word(word, p);
  p = skip_blanks(p, end);
  const unsigned char code = lookup_action(state, action, {p, end});
  shape.bound = code != ACTION_UNKNOWN;
  if (p == end) return out.put(code) ? Flow::go_on : report_section_full(state);

  // The extra text runs to the end of the line, inner and trailing blanks
  // included.
  if (!out.put(code | EXTRA_FLAG)) return report_section_full(state);
  shape.text = {p, end};
  while (p != end)
    if (!take_char(state, out, p, end, Field::extra_text)) return report_section_full(state);
  return out.put(0) ? Flow::go_on : report_section_full(state);
}

}  // namespace

unsigned char lookup_action(ParserState& state, std::string_view word, Bytes rest) {
  if (const ActionIndex* index = state.section(state.current).actions)
    if (auto code = index->find(word)) [[likely]]
      return *code;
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
