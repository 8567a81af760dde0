// The quick fixes of a text: each change of text that the advice of a
// finding names, with a title that says what it does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "editor/analysis.h"

namespace tarnkey::editor {

struct QuickFix {
  std::size_t finding;  // the index in analysis.findings of the finding it mends
  std::string title;    // "Write 'quit' for 'quti'", "Remove the blank"
  Span replaced;
  std::string text;  // what replaces it
  bool preferred;    // the first fix of its finding, the one most likely meant
};

/// The fixes of the findings whose item touches `span` of `text`, which
/// `analysis` is of, in the order of the findings and of their fixes.
std::vector<QuickFix> quick_fixes(const Analysis& analysis, std::string_view text, Span span);

}  // namespace tarnkey::editor
