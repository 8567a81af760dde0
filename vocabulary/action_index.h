// The fast lookup of an action word: by first letter and length, over the
// action lists of vocabulary/actions.h, which it answers exactly as a scan
// of the list does. Each section's row (vocabulary/sections.h) holds its
// index.
#pragma once

#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "vocabulary/actions.h"

namespace tarnkey {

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

  /// Whether the index was built from `list`.
  constexpr bool covers(std::span<const ActionName> list) const {
    return list.data() == list_.data() && list.size() == list_.size();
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

}  // namespace tarnkey
