/*
 * Offers completions in two places: at a control word after a '#' that opens the line, and at the
 * action of a binding line. The first is judged from the text before the cursor alone; the second
 * needs the analysis, whose entry for the line tells where key and action lie. Each item carries a
 * text edit, so choosing one replaces the whole word already there. Other places get an empty
 * list.
 */
#include <algorithm>

#include "lsp/features.h"
#include "parser/cursor.h"
#include "vocabulary/control_words.h"
#include "vocabulary/formatting.h"

namespace tarnkey::lsp {

namespace {

bool is_word_character(char c) { return (c >= 'a' && c <= 'z') || c == '-'; }

// Matches on the offset where the line starts, as parser_line_at gives it. The pointer goes into
// analysis.entries and is null when no key entry starts there.
const Entry* binding_on_line(const Analysis& analysis, std::size_t line_start) {
  for (const Entry& entry : analysis.entries)
    if (entry.line_start == line_start && entry.key_field == Field::key) return &entry;
  return nullptr;
}

// "isIncomplete" false lets the client narrow the list itself as more is typed.
Json items(Json list) { return {{"isIncomplete", false}, {"items", std::move(list)}}; }

}  // namespace

Json completion(const OpenDocument& open, const Json& params) {
  const Lines lines = open.document.lines();
  const std::size_t offset = offset_of(lines, position_from(params.at("position")), open.encoding);
  const std::string_view text = open.document.text();
  const Span line = parser_line_at(text, offset);
  const std::string_view before = text.substr(line.begin, offset - line.begin);
  Json list = Json::array();

  // "#" and perhaps the start of a word: a control word.
  if (!before.empty() && before[0] == '#' &&
      std::all_of(before.begin() + 1, before.end(), is_word_character)) {
    // The edit runs from the '#' to the end of the word, past the cursor: in "#abcd" with the
    // cursor after "#ab", all five characters go. The new text therefore brings its own '#'.
    std::size_t word_end = offset;
    while (word_end < line.end && is_word_character(text[word_end])) ++word_end;
    const std::vector<Position> at = positions_of(lines, open.encoding, {line.begin, word_end});
    for (const ControlWord& control : CONTROL_WORDS) {
      std::string detail = control_word_effect(control, section_at(text, line.begin));
      if (!control.selects) detail += ": " + std::string(STOP_ENTRY_MEANING);
      list.push_back(
          {{"label", control.word},
           {"kind", number_of(CompletionItemKind::keyword)},
           {"detail", detail},
           {"textEdit", {{"range", range_json(at[0], at[1])}, {"newText", control.word}}}});
    }
    return items(std::move(list));
  }

  // The action of a binding line: where its word is, or after the blanks
  // after the key where there is none yet.
  const Entry* entry = binding_on_line(open.analysis, line.begin);
  if (entry == nullptr) return items(std::move(list));
  Span replaced;
  if (!entry->action.empty()) {
    // Either end of the action counts: for one at 8 to 20, offsets 8 and 20 complete it, 7 and 21
    // do not.
    if (offset < entry->action.begin || offset > entry->action.end) return items(std::move(list));
    replaced = entry->action;
  } else {
    // At the key's end the key may still be being typed, so at least one blank must follow it. The
    // strict test also keeps the range given to all_of from running backwards.
    if (offset <= entry->key.end ||
        !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(entry->key.end),
                     text.begin() + static_cast<std::ptrdiff_t>(offset),
                     [](char c) { return is_blank(static_cast<unsigned char>(c)); }))
      return items(std::move(list));
    // An empty span inserts at the cursor and keeps the blanks before it.
    replaced = {offset, offset};
  }
  const std::vector<Position> at =
      positions_of(lines, open.encoding, {replaced.begin, replaced.end});
  for (const ActionName& action : section_of(entry->section).actions) {
    list.push_back({{"label", action.name},
                    {"kind", number_of(CompletionItemKind::function)},
                    {"detail", "code " + number_text(action.code)},
                    {"documentation", action.description},
                    {"textEdit", {{"range", range_json(at[0], at[1])}, {"newText", action.name}}}});
  }
  return items(std::move(list));
}

}  // namespace tarnkey::lsp
