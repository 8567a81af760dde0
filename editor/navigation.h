// Where an editor's cursor leads: from a key that is bound again to the
// binding that takes effect, from an action to every binding of it, from a
// key to the other bindings of the same key.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "editor/analysis.h"

namespace tarnkey::editor {

/// On the key of a binding whose key an earlier binding of its section
/// binds already (a duplicate, which never takes effect): the key of that
/// first binding. None elsewhere, the first binding's own key included.
std::optional<Span> definition(const Analysis& analysis, std::size_t offset);

/// On a binding's action: the action of every binding of the same section
/// to the same action (a synonym's too), in text order. Empty elsewhere.
std::vector<Span> references(const Analysis& analysis, std::string_view text, std::size_t offset);

/// On a binding's key: the keys of every binding of the same section that
/// binds the same bytes, the one under the cursor included, in text order.
/// Empty elsewhere.
std::vector<Span> same_keys(const Analysis& analysis, std::size_t offset);

}  // namespace tarnkey::editor
