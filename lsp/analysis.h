// What the parser finds in a document's text, with every place as a byte
// offset into the text: the diagnostic records, the entries, and how full
// each section is. The records are the compiler's own, from the same
// parse that tarnkey -c -W makes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parser/diagnostic.h"
#include "vocabulary/fields.h"
#include "vocabulary/sections.h"

namespace tarnkey::lsp {

/// The most findings kept of one document; a source with more shows the
/// first ones, and its user mends those first.
inline constexpr std::size_t MAX_FINDINGS = 1000;

struct Finding {
  Diagnostic record;
  std::size_t line_start;     // the offset of the record's line
  std::size_t related_start;  // the offset of its related line, where it has one
};

/// A span of the text, as offsets.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool empty() const { return begin == end; }
  bool holds(std::size_t offset) const { return begin <= offset && offset < end; }
};

struct Entry {
  SectionId section{};
  Field key_field{};
  std::int64_t line = 0;
  std::size_t line_start = 0;
  Span key, action, text;    // action and text are empty where there is none
  std::string compiled_key;  // the key's bytes (the name, for a variable)
};

struct Analysis {
  std::vector<Finding> findings;  // at most MAX_FINDINGS, in the parser's order
  std::size_t findings_left_out = 0;
  std::vector<Entry> entries;                  // in source order
  std::array<std::size_t, 3> section_bytes{};  // in the order of ALL_SECTIONS
};

/// Parses `text` as tarnkey -c -W does. Never fails.
Analysis analyse(std::string_view text);

/// The line of the parser (which ends lines at LF alone) that holds
/// `offset`: where it starts and where its text ends (a CR before its LF
/// left out).
Span parser_line_at(std::string_view text, std::size_t offset);

/// A block of the source that one section's control line starts (or the
/// start of the source, for the command section, before any control line).
struct SectionBlock {
  SectionId section{};
  Span control;  // the control line; empty for the start of the source
  Span block;    // from the block's start to the end of its last line that is not blank
};

/// The section blocks, in source order. A "#stop" line starts none.
std::vector<SectionBlock> section_blocks(std::string_view text);

/// The section that the control lines before `offset` leave current.
SectionId section_at(std::string_view text, std::size_t offset);

}  // namespace tarnkey::lsp
