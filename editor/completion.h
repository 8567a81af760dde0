// What an editor may write at its cursor: the control words after a "#"
// that starts a line, and the actions of the line's section at a binding's
// action.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "editor/analysis.h"

namespace tarnkey::editor {

struct CompletionItem {
  enum class Kind : unsigned char { control_word, action };
  Kind kind;
  std::string_view label;          // what is shown: "#command", "quit"
  std::string_view written;        // what replaces the word typed: "command", "quit"
  std::string detail;              // a few words beside it
  std::string_view documentation;  // an action's description; empty for a control word
};

struct Completions {
  // What an item replaces: the word typed so far, on the cursor's line;
  // after a control line's "#", which stays (an editor that writes what
  // its items have in common before it replaces anything would otherwise
  // write a second "#").
  Span replaced;
  std::vector<CompletionItem> items;
};

/// The completions at `offset` of `text`, which `analysis` is of: the
/// control words where the line so far is "#" and perhaps the start of a
/// word; the section's actions on a binding's action word, or after the
/// blanks after its key where it has none yet; nothing elsewhere.
Completions completion(const Analysis& analysis, std::string_view text, std::size_t offset);

}  // namespace tarnkey::editor
