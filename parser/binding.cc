#include "parser/binding.h"

#include <array>

#include "parser/cursor.h"
#include "parser/entry_shape.h"
#include "parser/escape.h"
#include "parser/findings.h"
#include "vocabulary/sections.h"

namespace tarnkey {

namespace {

// Each section's index, from its row, where a binding finds it with one
// load.
inline constexpr std::array<const ActionIndex*, 3> INDEXES{SECTIONS[0].index, SECTIONS[1].index,
                                                           SECTIONS[2].index};

constexpr const ActionIndex* index_of(SectionId id) {
  return INDEXES[static_cast<std::size_t>(id)];
}

// The code of `word` in the current section's list; an unknown word is
// reported as "unknown action" and gets ACTION_UNKNOWN.
inline unsigned char find_or_flag(ParserState& state, std::string_view word, Bytes rest) {
  if (const ActionIndex* index = index_of(state.current))
    if (auto code = index->find(word)) [[likely]]
      return *code;
  flag_unknown_action(state, bytes_of(word), rest);
  return ACTION_UNKNOWN;
}

// The parse; `shape`, where the line is read closely, learns where the
// entry's fields are.
inline void parse_binding(ParserState& state, Bytes text, const unsigned char* readable,
                          EntryShape* shape) {
  SectionTable& section = state.section(state.current);
  const unsigned char* p = text.data();
  const unsigned char* const end = p + text.size();
  if (shape != nullptr) shape->end = end;

  // The key: the first character is always read, so an escaped blank can be
  // a key of its own. Characters past the sixteenth are read and dropped.
  int count = 0;
  do {
    if (++count > MAX_KEY_CHARS)
      p = read_char(p, end).next;
    else
      take_char(state, section, p, end, Field::key, text.data());
  } while (p != end && !is_blank(*p));
  const Bytes key{text.data(), p};
  if (shape != nullptr) shape->places.key = key;
  if (count > MAX_KEY_CHARS) flag_long_key(state, key, count);
  section.append(0);

  p = skip_blanks(p, end, readable);
  if (p == end) return flag_missing_action(state, key, p);

  // The action word is taken literally, without escapes.
  const unsigned char* const word = p;
  p = skip_to_blank(p, end, readable);
  const std::string_view action = text_of({word, p});
  if (shape != nullptr) shape->places.action = {word, p};
  p = skip_blanks(p, end, readable);
  const unsigned char code = find_or_flag(state, action, {p, end});
  if (shape != nullptr) shape->bound = code != ACTION_UNKNOWN;
  if (p == end) return section.append(code);

  // The extra text runs to the end of the line, inner and trailing blanks
  // included.
  section.append(code | EXTRA_FLAG);
  if (shape != nullptr) shape->places.text = {p, end};
  while (p != end) take_char(state, section, p, end, Field::extra_text);
  section.append(0);
}

}  // namespace

Flow parse_binding_line(ParserState& state, Bytes text, const unsigned char* readable) {
  return parse_and_check(state, state.section(state.current), Field::key,
                         [&](EntryShape* shape) { parse_binding(state, text, readable, shape); });
}

}  // namespace tarnkey
