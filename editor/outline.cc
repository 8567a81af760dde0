/*
 * Builds the tree of sections and entries that an editor shows for a text, and the spans it can
 * fold. The outline walks blocks and lines together with one index that only moves forward, so
 * both must be in text order. Names are written from compiled bytes and details are cut from the
 * text by the analysis's spans, so the text must be the one analysed.
 */
#include "editor/outline.h"

#include "vocabulary/formatting.h"
#include "vocabulary/notation.h"

namespace tarnkey::editor {

namespace {

std::string written(std::string_view bytes, Field field) {
  std::string text;
  append_escaped(text, bytes_of(bytes), field);
  return text;
}

std::string_view part(std::string_view text, Span span) {
  return text.substr(span.begin, span.end - span.begin);
}

OutlineEntry entry_of(const Line& line, std::string_view text) {
  const bool binding = line.kind == LineKind::binding;
  std::string detail = binding ? std::string(part(text, line.places.action)) : std::string();
  if (!line.places.text.empty()) {
    if (!detail.empty()) detail += ' ';
    detail += written(part(text, line.places.text), binding ? Field::extra_text : Field::value);
  }
  // A key or name of no bytes (a null character, which the key file
  // drops) is named for what it is: an editor shows no empty name.
  std::string name = written(line.compiled_key, binding ? Field::key : Field::name);
  if (name.empty()) name = binding ? "(empty key)" : "(empty name)";
  return {binding,
          std::move(name),
          std::move(detail),
          {line.text.begin, line.text.end},
          line.places.key};
}

}  // namespace

std::vector<OutlineSection> outline(const Analysis& analysis, std::string_view text) {
  std::vector<OutlineSection> sections;
  const std::vector<Line>& lines = analysis.lines;
  std::size_t next = 0;  // the first line not yet placed
  for (const SectionBlock& block : analysis.blocks) {
    const Section& section = section_of(block.section);
    OutlineSection shown{section.control_word, {}, block.block, block.control, {}};
    // The index carries over to the next block, so no line is placed twice. Lines that are no
    // entries, or that begin before the block, are stepped over, and a line that begins right at
    // the block's end still belongs to it.
    for (; next < lines.size() && lines[next].text.begin <= block.block.end; ++next)
      if (lines[next].is_entry() && lines[next].text.begin >= block.block.begin)
        shown.entries.push_back(entry_of(lines[next], text));
    const std::size_t count = shown.entries.size();
    // One entry drops the last letter of the section's plural, "bindings" to "binding", so that
    // word must form its plural with a plain s.
    shown.detail = number_text(count) + " " +
                   std::string(count == 1 ? section.entries.substr(0, section.entries.size() - 1)
                                          : section.entries);
    sections.push_back(std::move(shown));
  }
  return sections;
}

std::vector<Span> folds(const Analysis& analysis) {
  std::vector<Span> spans;
  for (const SectionBlock& block : analysis.blocks) spans.push_back(block.block);
  return spans;
}

}  // namespace tarnkey::editor
