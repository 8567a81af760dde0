// The shape of a text for an editor's outline and folding: its sections'
// blocks, each holding its entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editor/analysis.h"

namespace tarnkey::editor {

struct OutlineEntry {
  bool binding;        // a binding; else a variable
  std::string name;    // the key or the name, in the source notation; never empty
  std::string detail;  // the action and the extra text, or the value
  Span line;           // the entry's line
  Span key;            // its key or name as written
};

struct OutlineSection {
  std::string_view name;  // the control word
  std::string detail;     // "3 bindings", "1 variable"
  Span block;             // the section's block
  Span control;           // its control line; empty at the start of the text
  std::vector<OutlineEntry> entries;
};

/// The sections of `text`, which `analysis` is of, in text order, each
/// with the entries of its block.
std::vector<OutlineSection> outline(const Analysis& analysis, std::string_view text);

/// The folds of a text: each section's block.
std::vector<Span> folds(const Analysis& analysis);

}  // namespace tarnkey::editor
