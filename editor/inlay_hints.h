// The names that an editor may show beside a text: after a binding's key,
// the key that usually sends its bytes, from the table of terminal keys
// that the hover and tarnkey-dump -k name them by ("\e[1;5D" is
// Ctrl-Left).
#pragma once

#include <string>
#include <vector>

#include "editor/analysis.h"

namespace tarnkey::editor {

struct InlayHint {
  std::size_t offset;  // where it is shown: the end of the key
  std::string label;   // "Ctrl-Left"
};

/// The hints of the binding lines that `range` touches, in text order: one
/// for each key that a terminal key usually sends. Never fails.
std::vector<InlayHint> inlay_hints(const Analysis& analysis, Span range);

}  // namespace tarnkey::editor
