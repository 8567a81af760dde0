// The name of the temporary file that a key file is written to before it
// replaces the old one: a dot, a fixed short prefix and six random
// characters. It is short, so that it fits in any directory where the
// target's name fits, whatever the target's length; it is created
// exclusively, and a name that is taken is simply tried again.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tarnkey {

inline constexpr std::string_view TEMPORARY_PREFIX = ".tarnkey-";
inline constexpr int TEMPORARY_ATTEMPTS = 100;

/// Makes the names to try, from a seed that differs between runs (the
/// time, the process).
class TemporaryNames {
 public:
  using Name = std::array<char, TEMPORARY_PREFIX.size() + 7>;  // with the terminator

  explicit TemporaryNames(std::uint64_t seed) : state_(seed) {}

  /// The next name to try.
  Name next() {
    static constexpr std::string_view letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    Name name{};
    TEMPORARY_PREFIX.copy(name.data(), TEMPORARY_PREFIX.size());
    std::uint64_t bits = mix();
    for (std::size_t i = TEMPORARY_PREFIX.size(); i + 1 < name.size(); ++i) {
      name[i] = letters[static_cast<std::size_t>(bits % letters.size())];
      bits /= letters.size();
    }
    return name;
  }

 private:
  // A small generator of well-spread numbers; good enough for names.
  std::uint64_t mix() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

  std::uint64_t state_;
};

}  // namespace tarnkey
