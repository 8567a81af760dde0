// A read position inside one line of source text. A line is a run of bytes
// with a known end; every byte, 0x00 included, is a character of the line.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "vocabulary/bytes.h"

namespace tarnkey {

/// Only space and tab are blanks, everywhere in the parser.
constexpr bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

/// The eight bytes at `p` as one word, the first byte lowest, on any
/// processor; compilers make it one load (and a byte swap where the
/// processor is big-endian).
inline std::uint64_t load_word(const unsigned char* p) {
  using W = std::uint64_t;
  return W{p[0]} | W{p[1]} << 8 | W{p[2]} << 16 | W{p[3]} << 24 | W{p[4]} << 32 | W{p[5]} << 40 |
         W{p[6]} << 48 | W{p[7]} << 56;
}

// The scans below look at eight bytes at a time where eight can be read:
// before `end`, or before `readable`, which the caller may set past `end`
// where the text lies in a larger block, so that a short word at the end of
// a line is not read byte by byte.

/// The first position at or after `p` that is not a blank, or `end`.
inline const unsigned char* skip_blanks(const unsigned char* p, const unsigned char* end,
                                        const unsigned char* readable) {
  if (p == end || !is_blank(*p)) return p;  // as after most words
  while (readable - p >= 8) {
    const std::uint64_t not_spaces = load_word(p) ^ 0x2020202020202020u;
    if (not_spaces == 0) {
      p += 8;
      if (p >= end) return end;
      continue;
    }
    p += std::countr_zero(not_spaces) / 8;
    if (p >= end) return end;
    if (*p != '\t') return p;
    ++p;  // a tab is a blank too
  }
  while (p != end && is_blank(*p)) ++p;
  return p;
}

/// The first position at or after `p` that is a blank, or `end`. The words
/// are searched for the first byte below 0x21: a blank, or a control
/// character, which is part of the word.
inline const unsigned char* skip_to_blank(const unsigned char* p, const unsigned char* end,
                                          const unsigned char* readable) {
  while (readable - p >= 8) {
    const std::uint64_t word = load_word(p);
    const std::uint64_t low = (word - 0x2121212121212121u) & ~word & 0x8080808080808080u;
    if (low == 0) {
      p += 8;
      if (p >= end) return end;
      continue;
    }
    p += std::countr_zero(low) / 8;
    if (p >= end) return end;
    if (is_blank(*p)) return p;
    ++p;
  }
  while (p != end && !is_blank(*p)) ++p;
  return p;
}

inline const unsigned char* skip_blanks(const unsigned char* p, const unsigned char* end) {
  return skip_blanks(p, end, end);
}
inline const unsigned char* skip_to_blank(const unsigned char* p, const unsigned char* end) {
  return skip_to_blank(p, end, end);
}

struct Cursor {
  const unsigned char* pos;
  const unsigned char* end;

  explicit Cursor(Bytes text) : pos(text.data()), end(text.data() + text.size()) {}

  bool at_end() const { return pos == end; }
  /// The character at the cursor; only valid when !at_end().
  unsigned char peek() const { return *pos; }
  bool at_blank_or_end() const { return at_end() || is_blank(*pos); }

  /// Moves to the first character that is not a blank, or to the end.
  void skip_blanks() { pos = tarnkey::skip_blanks(pos, end); }
  /// Moves to the first blank, or to the end.
  void skip_to_blank() { pos = tarnkey::skip_to_blank(pos, end); }
};

}  // namespace tarnkey
