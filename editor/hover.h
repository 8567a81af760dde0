// What a text says about the item under an editor's cursor: a key's bytes
// and where else it is bound, an action's description, what a control line
// does.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "editor/analysis.h"

namespace tarnkey::editor {

struct Hover {
  std::string text;  // plain text, of several lines
  Span item;         // what it is about, which holds the offset asked for
};

/// The hover at `offset` of `text`, which `analysis` is of: on a binding's
/// key or known action, on a variable line, or on a control line. None
/// elsewhere.
std::optional<Hover> hover(const Analysis& analysis, std::string_view text, std::size_t offset);

}  // namespace tarnkey::editor
