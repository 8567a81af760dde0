#include "editor/completion.h"

#include <algorithm>

#include "parser/cursor.h"
#include "vocabulary/bytes.h"
#include "vocabulary/control_words.h"
#include "vocabulary/formatting.h"

namespace tarnkey::editor {

namespace {

bool is_word_character(char c) { return (c >= 'a' && c <= 'z') || c == '-'; }

}  // namespace

Completions completion(const Analysis& analysis, std::string_view text, std::size_t offset) {
  Completions found;
  // The line as typed so far, which need not be a control line yet.
  const Span typed = line_around(text, offset);
  const std::string_view before = text.substr(typed.begin, offset - typed.begin);

  // "#" and perhaps the start of a word: a control word.
  if (!before.empty() && before[0] == '#' &&
      std::all_of(before.begin() + 1, before.end(), is_word_character)) {
    std::size_t word_end = offset;
    while (word_end < typed.end && is_word_character(text[word_end])) ++word_end;
    found.replaced = {typed.begin + 1, word_end};
    const SectionId current = analysis.section_at(typed.begin);
    for (const ControlWord& control : CONTROL_WORDS)
      found.items.push_back({CompletionItem::Kind::control_word,
                             control.word,
                             control.word.substr(1),
                             control_word_description(control, current),
                             {}});
    return found;
  }

  // The action of a binding line: where its word is, or after the blanks
  // after the key where there is none yet.
  const Line* line = analysis.line_at(offset);
  if (line == nullptr || line->kind != LineKind::binding) return found;
  const EntryPlaces<Span>& places = line->places;
  if (!places.action.empty()) {
    if (offset < places.action.begin || offset > places.action.end) return found;
    found.replaced = places.action;
  } else {
    if (offset <= places.key.end ||
        !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(places.key.end),
                     text.begin() + static_cast<std::ptrdiff_t>(offset),
                     [](char c) { return is_blank(static_cast<unsigned char>(c)); }))
      return found;
    found.replaced = {offset, offset};
  }
  found.replaced = on_one_line(text, found.replaced, offset);
  for (const ActionName& action : section_of(line->section).actions)
    found.items.push_back({CompletionItem::Kind::action, action.name, action.name,
                           "code " + number_text(action.code), action.description});
  return found;
}

}  // namespace tarnkey::editor
