// The quick fixes of a text: each change of text that the advice of a
// finding names, with a title that says what it does.
#pragma once

#include <cstddef>
#include <optional>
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

/// The findings of `analysis` whose item touches `span`, in their order.
std::vector<std::size_t> findings_touching(const Analysis& analysis, Span span);

/// The finding of `analysis` whose item is `item` and whose stable name is
/// `code` (any, where it is empty): the one that an editor's diagnostic
/// shows. None where the text has changed since.
std::optional<std::size_t> finding_shown_as(const Analysis& analysis, Span item,
                                            std::string_view code);

/// The fixes of `findings` (indexes into analysis.findings, in increasing
/// order) in `text`, which `analysis` is of: each finding's own, its first
/// the one preferred, then those that its message names but that reach
/// past its line (a binding moved above a stop entry; line feeds for the
/// carriage returns of a source without one). A fix that writes a control
/// word at the start of its line says in its title what the line then does
/// to the lines after it.
std::vector<QuickFix> quick_fixes(const Analysis& analysis, std::string_view text,
                                  const std::vector<std::size_t>& findings);

}  // namespace tarnkey::editor
