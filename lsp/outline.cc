/*
 * Builds the outline and the folds of an open document as JSON. Both functions split the text into
 * section blocks, gather byte offsets in one flat list and let positions_of convert that list in
 * one call. The positions are then found by index alone, so the order in which offsets are added
 * and the arithmetic that reads them back must change together.
 */
#include "keyfile/dump.h"
#include "lsp/features.h"
#include "vocabulary/formatting.h"

namespace tarnkey::lsp {

namespace {

std::string shown(std::string_view text, Field field) {
  std::string written;
  append_escaped(written, bytes_of(text), field);
  return written;
}

}  // namespace

Json document_symbols(const OpenDocument& open) {
  const std::string_view text = open.document.text();
  const std::vector<SectionBlock> blocks = section_blocks(text);
  const std::vector<Entry>& entries = open.analysis.entries;
  std::vector<std::size_t> offsets;
  for (const SectionBlock& block : blocks) {
    // A block without a control span selects the empty span at the start of the text.
    const Span selection = block.control.empty() ? Span{0, 0} : block.control;
    offsets.insert(offsets.end(),
                   {block.block.begin, block.block.end, selection.begin, selection.end});
  }
  for (const Entry& entry : entries)
    offsets.insert(offsets.end(), {entry.line_start, parser_line_at(text, entry.line_start).end,
                                   entry.key.begin, entry.key.end});
  const std::vector<Position> at = positions_of(open.document.lines(), open.encoding, offsets);
  // Each block takes four positions and each entry four after them: with 2 blocks, entry 3 has the
  // positions 20 to 23.
  const Position* entry_at = at.data() + blocks.size() * 4;

  Json symbols = Json::array();
  std::size_t next = 0;  // the first entry not yet placed
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const SectionBlock& block = blocks[b];
    const Section& section = section_of(block.section);
    Json children = Json::array();
    // The index runs on across blocks, so entries and blocks must both be in text order. The end
    // is inclusive: an entry whose line starts right at the block's end still belongs to it.
    for (; next < entries.size() && entries[next].line_start <= block.block.end; ++next) {
      const Entry& entry = entries[next];
      // Still advances the index, so an entry before this block is left out of the outline.
      if (entry.line_start < block.block.begin) continue;
      const Position* p = entry_at + next * 4;
      const bool binding = entry.key_field == Field::key;
      std::string detail =
          binding
              ? std::string(text.substr(entry.action.begin, entry.action.end - entry.action.begin))
              : std::string();
      if (!entry.text.empty()) {
        if (!detail.empty()) detail += ' ';
        detail += shown(text.substr(entry.text.begin, entry.text.end - entry.text.begin),
                        binding ? Field::extra_text : Field::value);
      }
      children.push_back({{"name", shown(entry.compiled_key, binding ? Field::key : Field::name)},
                          {"detail", detail},
                          {"kind", number_of(binding ? SymbolKind::key : SymbolKind::variable)},
                          {"range", range_json(p[0], p[1])},
                          {"selectionRange", range_json(p[2], p[3])}});
    }
    const Position* p = at.data() + b * 4;
    // Counted here because the children are moved away below. A count of 1 cuts the last letter
    // off the section's plural word; 0 keeps the plural.
    const std::size_t count = children.size();
    symbols.push_back({{"name", section.control_word},
                       {"detail", number_text(count) + " " +
                                      std::string(count == 1 ? section.entries.substr(
                                                                   0, section.entries.size() - 1)
                                                             : section.entries)},
                       {"kind", number_of(SymbolKind::namespace_)},
                       {"range", range_json(p[0], p[1])},
                       {"selectionRange", range_json(p[2], p[3])},
                       {"children", std::move(children)}});
  }
  return symbols;
}

Json folding_ranges(const OpenDocument& open) {
  const std::vector<SectionBlock> blocks = section_blocks(open.document.text());
  std::vector<std::size_t> offsets;
  for (const SectionBlock& block : blocks)
    offsets.insert(offsets.end(), {block.block.begin, block.block.end});
  const std::vector<Position> at = positions_of(open.document.lines(), open.encoding, offsets);
  Json ranges = Json::array();
  // Block b has its start at 2b and its end at 2b + 1. A block within one line gives no fold.
  for (std::size_t b = 0; b < blocks.size(); ++b)
    if (at[2 * b + 1].line > at[2 * b].line)
      ranges.push_back(
          {{"startLine", at[2 * b].line}, {"endLine", at[2 * b + 1].line}, {"kind", "region"}});
  return ranges;
}

}  // namespace tarnkey::lsp
