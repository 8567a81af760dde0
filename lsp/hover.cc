/*
 * Builds the plain-text hover for the cursor's line. The line is first tried as a control line;
 * failing that, the analysis is searched for a binding entry on it whose key or action span holds
 * the cursor. One helper for each case writes the words, and hover_json adds the range to
 * highlight. A null result tells the client that there is nothing to show.
 */
#include "keyfile/dump.h"
#include "lsp/features.h"
#include "parser/dispatch.h"
#include "vocabulary/constants.h"
#include "vocabulary/formatting.h"
#include "vocabulary/terminal_keys.h"

namespace tarnkey::lsp {

namespace {

std::string escaped_key(std::string_view key) {
  std::string written;
  append_escaped(written, bytes_of(key), Field::key);
  return written;
}

std::string section_words(SectionId id) { return std::string(section_of(id).name) + " section"; }

// Compares compiled keys rather than source text, so two spellings that compile to the same bytes
// count as one key. Bindings in every section are listed, and those outside the entry's own
// section name theirs.
std::string key_hover(const Analysis& analysis, const Entry& entry) {
  std::string text = "Key " + escaped_key(entry.compiled_key) + ": the byte";
  if (entry.compiled_key.size() != 1) text += 's';
  for (const char c : entry.compiled_key) {
    text += ' ';
    append_hex(text, static_cast<unsigned char>(c));
  }
  if (const std::string name = terminal_key_name(bytes_of(entry.compiled_key)); !name.empty())
    text += ", which " + name + " usually sends";
  text += ".";
  std::string others;
  for (const Entry& other : analysis.entries) {
    // The entry itself is told apart by address, so `entry` must be an element of analysis.entries
    // and not a copy.
    if (&other == &entry || other.key_field != Field::key ||
        other.compiled_key != entry.compiled_key)
      continue;
    others += others.empty() ? "\nAlso bound on line " : ", line ";
    append_number(others, other.line);
    if (other.section != entry.section) others += " (" + section_words(other.section) + ")";
  }
  if (others.empty())
    return text + "\nBound on no other line of the " + section_words(entry.section) + ".";
  return text + others + ".";
}

// The word must equal a name in the entry's section exactly; otherwise the result is empty. Other
// names in that section with the same code are given as synonyms.
std::string action_hover(const Entry& entry, std::string_view word) {
  const Section& section = section_of(entry.section);
  for (const ActionName& action : section.actions) {
    if (action.name != word) continue;
    std::string text = std::string(action.name) + ": " + std::string(action.description) +
                       "\nCode " + number_text(action.code) + " in the " +
                       section_words(entry.section) + ".";
    std::string synonyms;
    for (const ActionName& other : section.actions)
      if (other.code == action.code && other.name != action.name)
        synonyms += (synonyms.empty() ? "" : ", ") + std::string(other.name);
    if (!synonyms.empty()) text += "\nThe same action: " + synonyms + ".";
    return text;
  }
  return {};
}

std::string control_hover(const Analysis& analysis, const ControlWord& control, SectionId current) {
  // A word that selects a section reports on that section; another reports on the one in force at
  // its line.
  const SectionId id = control.selects ? *control.selects : current;
  // The id is used as an index, so section_bytes must be in the order of SectionId's values.
  const std::size_t used = analysis.section_bytes[static_cast<std::size_t>(id)];
  std::string text = std::string(control.word);
  text += " " + control_word_effect(control, current);
  if (!control.selects) text += ": " + std::string(STOP_ENTRY_MEANING);
  text += ".\nThe source uses " + number_text(used) + " of the section's " +
          number_text(SECTION_CAPACITY) + " bytes.";
  return text;
}

// `span` is in bytes of the document; the range that goes out is in the client's encoding.
Json hover_json(const OpenDocument& open, std::string value, Span span) {
  const std::vector<Position> at =
      positions_of(open.document.lines(), open.encoding, {span.begin, span.end});
  return {{"contents", {{"kind", "plaintext"}, {"value", std::move(value)}}},
          {"range", range_json(at[0], at[1])}};
}

}  // namespace

Json hover(const OpenDocument& open, const Json& params) {
  const std::size_t offset =
      offset_of(open.document.lines(), position_from(params.at("position")), open.encoding);
  const std::string_view text = open.document.text();
  const Span line = parser_line_at(text, offset);
  const Bytes line_text = bytes_of(text.substr(line.begin, line.end - line.begin));
  // This applies wherever on the line the cursor is. The highlight covers the word, cut to the
  // line's length: for a line of 5 bytes and a word of 9, it covers 5.
  if (const ControlWord* control = control_word_of(line_text))
    return hover_json(open, control_hover(open.analysis, *control, section_at(text, line.begin)),
                      {line.begin, line.begin + std::min(line_text.size(), control->word.size())});
  for (const Entry& entry : open.analysis.entries) {
    // Entry offsets are applied directly to the document's text, so the analysis must have been
    // made from that same text.
    if (entry.line_start != line.begin || entry.key_field != Field::key) continue;
    if (entry.key.holds(offset))
      return hover_json(open, key_hover(open.analysis, entry), entry.key);
    if (entry.action.holds(offset)) {
      std::string about = action_hover(
          entry, text.substr(entry.action.begin, entry.action.end - entry.action.begin));
      // An unknown action word gives no hover rather than an empty box.
      if (!about.empty()) return hover_json(open, std::move(about), entry.action);
    }
  }
  return nullptr;
}

}  // namespace tarnkey::lsp
