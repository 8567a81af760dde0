// What the parser finds in an editor's text, with every place as a byte
// offset into the text: the diagnostic records, the lines that hold an
// entry or a control word as the parser read them, the sections' blocks,
// and how full each section is. The records are the compiler's
// own, from the same parse that tarnkey -c -W makes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parser/diagnostic.h"
#include "parser/line_record.h"
#include "vocabulary/sections.h"

namespace tarnkey::editor {

/// The most findings kept of one text; a text with more shows the first
/// ones, and its user mends those first.
inline constexpr std::size_t MAX_FINDINGS = 1000;

/// A span of the text, as byte offsets.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool empty() const { return begin == end; }
  bool holds(std::size_t offset) const { return begin <= offset && offset < end; }
  friend bool operator==(const Span&, const Span&) = default;
};

/// A record of the parser, with the offsets where its lines start.
struct PlacedFinding {
  Diagnostic record;
  std::size_t line_start;     // the offset of the record's line
  std::size_t related_start;  // the offset of its related line, where it has one

  Span item() const { return {line_start + record.begin, line_start + record.end}; }
  Span related() const {
    return {related_start + record.related.begin, related_start + record.related.end};
  }
};

/// A line that holds an entry or a control word, as the parser read it.
struct Line {
  LineKind kind = LineKind::control;
  std::int64_t number = 0;                 // from 1
  SectionId section = SectionId::command;  // current when the line began
  Span text;                               // without its line end
  std::size_t next = 0;                    // where the next line starts: past its LF
  const ControlWord* control = nullptr;    // LineKind::control
  EntryPlaces<Span> places;                // LineKind::binding and LineKind::variable
  std::string compiled_key;                // the key's bytes (the name, for a variable)
  std::string compiled_text;               // the extra text's bytes (the value, for a variable)

  bool is_entry() const { return kind != LineKind::control; }
};

/// A block of the text that one section's control line starts (or the
/// start of the text, for the command section, before any control line).
struct SectionBlock {
  SectionId section{};
  Span control;  // the control line; empty for the start of the text
  Span block;    // from the block's start to the end of its last line that is not blank
};

struct Analysis {
  std::vector<PlacedFinding> findings;  // at most MAX_FINDINGS, in the parser's order
  std::size_t findings_left_out = 0;
  // The entry and control lines that the parse read, in order: those of
  // the whole text unless a section ran out of room, where the parse ends.
  // Comments and blank lines are left out: a text of many costs little.
  std::vector<Line> lines;
  // The section blocks, in text order. A "#stop" line starts none.
  std::vector<SectionBlock> blocks;
  std::array<std::size_t, 3> section_bytes{};  // in the order of ALL_SECTIONS

  /// The entry or control line that holds `offset` (its text or its line
  /// end); null for any other line.
  const Line* line_at(std::size_t offset) const;

  /// The section current at `line_start`, the start of a line: what the
  /// control lines before it left current.
  SectionId section_at(std::size_t line_start) const;
};

/// The span of the line of `text` that holds `offset`, as the parser ends
/// lines (at LF alone; a CR before it left out). Never fails.
Span line_around(std::string_view text, std::size_t offset);

/// The part of `span` on the line of `offset` as an editor counts lines (at
/// a CR as well as at an LF), which an editor's range may not cross: in a
/// source of CRs alone, the parser's one line is many of the editor's.
Span on_one_line(std::string_view text, Span span, std::size_t offset);

/// Parses `text` as tarnkey -c -W does. Never fails.
Analysis analyse(std::string_view text);

}  // namespace tarnkey::editor
