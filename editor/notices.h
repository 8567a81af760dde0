// The findings of a text as an editor shows them: each with its place, its
// level, its stable name and the text of tarnkey -W, a duplicate with the
// earlier binding, and a last word where findings were left out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/analysis.h"

namespace tarnkey::editor {

struct Notice {
  enum class Level : unsigned char { error, warning, information };
  Level level;
  Span item;
  std::string_view code;  // the finding's stable name; empty for the last word
  std::string message;
  struct Related {
    Span place;
    std::string_view message;
  };
  std::optional<Related> related;  // a duplicate key's earlier binding
};

/// The notice of analysis.findings[`which`].
Notice notice_of(const Analysis& analysis, std::size_t which);

/// The notices of every finding, in the parser's order, and where findings
/// were left out a last one that says how many, at the last finding shown.
std::vector<Notice> notices(const Analysis& analysis);

}  // namespace tarnkey::editor
