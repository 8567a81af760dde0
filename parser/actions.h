// The two action-name lists: the words a binding line may name and the codes
// the pager knows them by. Each list is one table that serves both directions,
// code from name for the compiler and name from code for the key file reader.
#pragma once

#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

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

/// Finds an action name by its first letter and its length, which between
/// them leave at most a few rows to compare, and mostly one. Built at
/// compile time from a list sorted by name; answers exactly as
/// find_action_code does.
class ActionIndex {
 public:
  explicit consteval ActionIndex(std::span<const ActionName> list) : list_(list) {
    for (std::size_t i = 1; i < list.size(); ++i)
      if (!(list[i - 1].name < list[i].name)) throw "action list not sorted";
    if (list.size() >= NONE) throw "too many actions for the index";
    for (auto& by_length : first_) by_length.fill(NONE);
    next_.fill(NONE);
    // Each row goes to the end of the chain of its letter and length, so
    // that a chain keeps list order.
    for (std::size_t row = list.size(); row-- > 0;) {
      const std::string_view name = list[row].name;
      if (name.size() < 2 || name.size() > MAX_NAME || name[0] < 'a' || name[0] > 'z')
        throw "action names are 2 to 20 characters and start with a lower-case letter";
      unsigned char& first = first_[static_cast<std::size_t>(name[0] - 'a')][name.size()];
      next_[row] = first;
      first = static_cast<unsigned char>(row);
    }
  }

  constexpr std::optional<unsigned char> find(std::string_view name) const {
    if (name.size() < 2 || name.size() > MAX_NAME || name[0] < 'a' || name[0] > 'z')
      return std::nullopt;
    for (unsigned char row = first_[static_cast<std::size_t>(name[0] - 'a')][name.size()];
         row != NONE; row = next_[row])
      if (same_text_after_first(list_[row].name, name)) return list_[row].code;
    return std::nullopt;
  }

 private:
  static constexpr std::size_t MAX_NAME = 20;
  static constexpr unsigned char NONE = 0xFF;

  // Two words of the same length and first letter. At run time they are
  // compared eight or four bytes at a time: the first and the last eight
  // bytes, and the eight between them, cover every length from 8 to 20.
  static constexpr bool same_text_after_first(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (!std::is_constant_evaluated()) {
      if (n >= 8)
        return same_bytes<8>(a, b, 0) && same_bytes<8>(a, b, n - 8) &&
               (n <= 16 || same_bytes<8>(a, b, 8));
      if (n >= 4) return same_bytes<4>(a, b, 0) && same_bytes<4>(a, b, n - 4);
    }
    for (std::size_t i = n; --i > 0;)
      if (a[i] != b[i]) return false;
    return true;
  }

  template <std::size_t N>
  static bool same_bytes(std::string_view a, std::string_view b, std::size_t at) {
    unsigned char left[N], right[N];
    std::memcpy(left, a.data() + at, N);
    std::memcpy(right, b.data() + at, N);
    return std::memcmp(left, right, N) == 0;
  }

  std::span<const ActionName> list_;
  std::array<std::array<unsigned char, MAX_NAME + 1>, 26> first_{};  // by letter, then length
  std::array<unsigned char, NONE> next_{};  // the next row of the same letter and length
};

inline constexpr ActionIndex COMMAND_INDEX{COMMAND_ACTIONS};
inline constexpr ActionIndex LINE_EDIT_INDEX{LINE_EDIT_ACTIONS};

/// The first name in list order that carries `code`; nullopt if none does.
constexpr std::optional<std::string_view> find_action_name(std::span<const ActionName> list,
                                                           unsigned char code) {
  for (const ActionName& row : list)
    if (row.code == code) return row.name;
  return std::nullopt;
}

}  // namespace tarnkey
