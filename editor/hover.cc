/*
 * Builds the plain text shown for the item at an offset, from a finished analysis and the text it
 * was made from. The entry point finds the line at the offset, picks a builder by the line's kind
 * and by which place of the line holds the offset, and pairs the builder's words with a span cut
 * to one line. The builders for keys and variables walk all the lines to list others with the same
 * compiled bytes. Text and analysis must belong together, since the spans index straight into the
 * text.
 */
#include "editor/hover.h"

#include "vocabulary/constants.h"
#include "vocabulary/formatting.h"
#include "vocabulary/notation.h"
#include "vocabulary/terminal_keys.h"

namespace tarnkey::editor {

namespace {

std::string section_words(SectionId id) { return std::string(section_of(id).name) + " section"; }

// Appends "the byte 71" or "the 3 bytes 76 69 6D"; a long run of bytes is
// cut after the first few, as a hover is read at a glance.
void append_bytes(std::string& text, std::string_view bytes) {
  // Bounds the listing and not the count: 30 bytes read "the 30 bytes", then 24 of them in hex and
  // an ellipsis, while exactly 24 are shown whole.
  constexpr std::size_t SHOWN = 24;
  text += bytes.size() == 1 ? "the byte" : "the " + number_text(bytes.size()) + " bytes";
  for (std::size_t i = 0; i < bytes.size() && i < SHOWN; ++i) {
    text += ' ';
    append_hex(text, static_cast<unsigned char>(bytes[i]));
  }
  if (bytes.size() > SHOWN) text += " \u2026";
}

std::string key_hover(const Analysis& analysis, const Line& binding) {
  const std::string& key = binding.compiled_key;
  std::string text = "Key ";
  // Written from the compiled bytes, not copied from the source, so two spellings of one key read
  // the same here.
  append_escaped(text, bytes_of(key), Field::key);
  text += ": ";
  append_bytes(text, key);
  if (const std::string name = terminal_key_name(bytes_of(key)); !name.empty())
    text += ", which " + name + " usually sends";
  text += ".";
  std::string others;
  for (const Line& other : analysis.lines) {
    // The line itself is told apart by its address, so `binding` must be an element of
    // analysis.lines; a copy would be listed as another line. Sections are not compared, so a
    // binding elsewhere counts too.
    if (&other == &binding || other.kind != LineKind::binding || other.compiled_key != key)
      continue;
    others += others.empty() ? "\nAlso bound on line " : ", line ";
    append_number(others, other.number);
    if (other.section != binding.section) others += " (" + section_words(other.section) + ")";
  }
  if (others.empty())
    return text + "\nBound on no other line of the " + section_words(binding.section) + ".";
  return text + others + ".";
}

std::string variable_hover(const Analysis& analysis, const Line& variable) {
  std::string text = "Variable ";
  append_escaped(text, bytes_of(variable.compiled_key), Field::name);
  text += ", which the pager receives with its value as written.\n";
  if (variable.compiled_text.empty()) {
    text += "Its value is empty.";
  } else {
    text += "Its value compiles to ";
    append_bytes(text, variable.compiled_text);
    text += ".";
  }
  std::string others;
  for (const Line& other : analysis.lines) {
    if (&other == &variable || other.kind != LineKind::variable ||
        other.compiled_key != variable.compiled_key)
      continue;
    others += others.empty() ? "\nAlso set on line " : ", line ";
    append_number(others, other.number);
  }
  return others.empty() ? text : text + others + ".";
}

// The word must equal a name in the section's table; an unknown one gives an empty string, which
// the caller takes as no hover.
std::string action_hover(SectionId id, std::string_view word) {
  const Section& section = section_of(id);
  for (const ActionName& action : section.actions) {
    if (action.name != word) continue;
    std::string text = std::string(action.name) + ": " + std::string(action.description) +
                       "\nCode " + number_text(action.code) + " in the " + section_words(id) + ".";
    std::string synonyms;
    // Synonyms are names that share a code, so the name asked for is left out by its spelling.
    for (const ActionName& other : section.actions)
      if (other.code == action.code && other.name != action.name)
        synonyms += (synonyms.empty() ? "" : ", ") + std::string(other.name);
    if (!synonyms.empty()) text += "\nThe same action: " + synonyms + ".";
    return text;
  }
  return {};
}

std::string control_hover(const Analysis& analysis, const Line& line) {
  const ControlWord& control = *line.control;
  // A control line that selects a section reports the bytes of that one; any other, those of the
  // section it stands in.
  const SectionId id = control.selects.value_or(line.section);
  return std::string(control.word) + " " + control_word_description(control, line.section) +
         ".\nThe source uses " + number_text(analysis.section_bytes[static_cast<std::size_t>(id)]) +
         " of the section's " + number_text(SECTION_CAPACITY) + " bytes.";
}

}  // namespace

std::optional<Hover> hover(const Analysis& analysis, std::string_view text, std::size_t offset) {
  const Line* line = analysis.line_at(offset);
  if (line == nullptr) return std::nullopt;
  if (line->kind == LineKind::control) {
    // The control word, or the whole line where the cursor is past it.
    const Span word{line->text.begin, line->text.begin + std::min(line->text.end - line->text.begin,
                                                                  line->control->word.size())};
    // With a word of 5 characters on a line from 10 to 20, the word's span is 10 to 15; offset 18
    // lies outside it and takes the whole line.
    return Hover{control_hover(analysis, *line),
                 on_one_line(text, word.holds(offset) ? word : line->text, offset)};
  }
  const EntryPlaces<Span>& places = line->places;
  if (line->kind == LineKind::variable) {
    // The name, or the whole entry without a comment after it.
    const Span entry{places.key.begin, std::max(places.key.end, places.text.end)};
    // The entry ends at the later of its two places, so the name stays covered whatever the
    // value's place is. A comment after it gets no hover.
    if (!entry.holds(offset)) return std::nullopt;
    const Span item = places.key.holds(offset) ? places.key : entry;
    return Hover{variable_hover(analysis, *line), on_one_line(text, item, offset)};
  }
  if (places.key.holds(offset))
    return Hover{key_hover(analysis, *line), on_one_line(text, places.key, offset)};
  if (places.action.holds(offset)) {
    std::string about = action_hover(
        line->section, text.substr(places.action.begin, places.action.end - places.action.begin));
    // Empty words mean an action that the section does not know, which falls through to no hover.
    if (!about.empty()) return Hover{std::move(about), on_one_line(text, places.action, offset)};
  }
  return std::nullopt;
}

}  // namespace tarnkey::editor
