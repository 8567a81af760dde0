// The canonical layout of a source: every binding and variable line as the
// parser reads it, its blanks written one way, and the action column of
// consecutive bindings aligned. It is safe by construction: only the blanks
// that the parser skips change, so the source compiles to the same key
// file; comments, blank lines and the count of lines stay, and a line with
// an error, a control line and a comment line stay as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "editor/analysis.h"

namespace tarnkey::editor {

/// A change of text: `replaced` written as `text`.
struct TextEdit {
  Span replaced;
  std::string text;
};

/// The edits that lay out the lines of `text` (which `analysis` is of)
/// that `range` touches (an empty range, the line it is on), in text order; none where a line is
/// laid out already. A binding line is its key, the blanks up to the block's action column (one
/// past the widest key of the run of binding lines that it is in, as a terminal shows them), its
/// action, one blank and its extra text where it has one, and a comment after two blanks, or right
/// after an extra text, whose blanks are stored. A variable line is NAME=value and a comment
/// likewise. Blanks at the start of an entry line and after what it holds go, as do the blanks of a
/// line that holds nothing else. A source whose carriage returns end no line gets none. Never
/// fails.
std::vector<TextEdit> format(const Analysis& analysis, std::string_view text, Span range);

/// `text` with `edits` (as format gives them) made.
std::string with_edits(std::string_view text, const std::vector<TextEdit>& edits);

}  // namespace tarnkey::editor
