// The two action-name lists: the words a binding line may name and the codes
// the pager knows them by. Each list is one table that serves both directions,
// code from name for the compiler and name from code for the key file reader;
// the compiler's fast lookup (parser/action_index.h) is built from it.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace tarnkey {

/// One row of an action-name list.
struct ActionName {
  std::string_view name;
  unsigned char code;  // always below 0x80
};

/// Actions of the command section, in list order. Synonyms share a code.
inline constexpr std::array<ActionName, 52> COMMAND_ACTIONS{{
    {"back-bracket", 36},
    {"back-line", 2},
    {"back-line-force", 30},
    {"back-screen", 3},
    {"back-scroll", 4},
    {"back-search", 5},
    {"back-window", 34},
    {"debug", 8},
    {"display-flag", 7},
    {"display-option", 7},
    {"end", 16},
    {"examine", 9},
    {"first-cmd", 10},
    {"firstcmd", 10},
    {"flush-repaint", 11},
    {"forw-bracket", 35},
    {"forw-forever", 50},
    {"forw-line", 12},
    {"forw-line-force", 29},
    {"forw-screen", 13},
    {"forw-screen-force", 40},
    {"forw-scroll", 14},
    {"forw-search", 15},
    {"forw-window", 33},
    {"goto-end", 16},
    {"goto-line", 17},
    {"goto-mark", 18},
    {"help", 19},
    {"index-file", 38},
    {"invalid", 102},
    {"left-scroll", 41},
    {"next-file", 20},
    {"noaction", 101},
    {"percent", 21},
    {"pipe", 37},
    {"prev-file", 23},
    {"quit", 24},
    {"repaint", 25},
    {"repaint-flush", 11},
    {"repeat-search", 43},
    {"repeat-search-all", 44},
    {"reverse-search", 45},
    {"reverse-search-all", 46},
    {"right-scroll", 42},
    {"set-mark", 26},
    {"shell", 27},
    {"status", 28},
    {"toggle-flag", 47},
    {"toggle-option", 47},
    {"undo-hilite", 39},
    {"version", 31},
    {"visual", 32},
}};

/// Actions of the line-edit section, in list order.
inline constexpr std::array<ActionName, 19> LINE_EDIT_ACTIONS{{
    {"back-complete", 18},  {"backspace", 1},    {"delete", 8},
    {"down", 14},           {"end", 10},         {"expand", 15},
    {"forw-complete", 17},  {"home", 9},         {"insert", 7},
    {"invalid", 102},       {"kill-line", 2},    {"left", 4},
    {"literal", 19},        {"right", 3},        {"up", 13},
    {"word-backspace", 11}, {"word-delete", 12}, {"word-left", 5},
    {"word-right", 6},
}};

/// The code of `name` in `list` (exact, case-sensitive match); nullopt if no
/// row has that name.
constexpr std::optional<unsigned char> find_action_code(std::span<const ActionName> list,
                                                        std::string_view name) {
  for (const ActionName& row : list)
    if (row.name == name) return row.code;
  return std::nullopt;
}

/// The first name in list order that carries `code`; nullopt if none does.
constexpr std::optional<std::string_view> find_action_name(std::span<const ActionName> list,
                                                           unsigned char code) {
  for (const ActionName& row : list)
    if (row.code == code) return row.name;
  return std::nullopt;
}

}  // namespace tarnkey
