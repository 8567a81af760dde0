// The layout of a key file, shared by its writer and its reader; the codes
// inside entries are in vocabulary/constants.h, the section codes in
// vocabulary/sections.h.
//
//   offset        size  content
//   0             4     magic number 0x00 0x4D 0x2B 0x47 ("\0M+G")
//   4             1     'c' (0x63): the command section follows
//   5             2     Lc, a length field
//   7             Lc    the command section's entries
//   7+Lc          1     'e' (0x65): the line-edit section follows
//   8+Lc          2     Le
//   10+Lc         Le    the line-edit section's entries
//   10+Lc+Le      1     'v' (0x76): the variable section follows
//   11+Lc+Le      2     Lv
//   13+Lc+Le      Lv    the variable section's entries
//   13+Lc+Le+Lv   1     'x' (0x78): no more sections
//   14+Lc+Le+Lv   3     end mark "End" (0x45 0x6E 0x64)
//
// A length field holds a value below 4096 as two base-64 digits, low digit
// first: byte 0 is value & 63, byte 1 is value >> 6 (0 to 63). 100 is
// 0x24 0x01; 500 is 0x34 0x07.
//
// Entries, copied from the sections as the parser appended them:
//   binding   key bytes, 0x00, code              (code below 0x80)
//             key bytes, 0x00, code | 0x80, extra text bytes, 0x00
//   variable  name bytes, 0x00, 0x81, value bytes, 0x00
//   stop      0x00, 0x67
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "vocabulary/bytes.h"
#include "vocabulary/constants.h"

namespace tarnkey {

inline constexpr std::array<unsigned char, 4> KEY_FILE_MAGIC{0x00, 0x4D, 0x2B, 0x47};
inline constexpr unsigned char NO_MORE_SECTIONS = 'x';
inline constexpr std::array<unsigned char, 3> KEY_FILE_END_MARK{'E', 'n', 'd'};

/// Bytes of a key file whose sections are all empty.
inline constexpr std::size_t KEY_FILE_EMPTY_SIZE = 17;
/// The largest key file: every section full.
inline constexpr std::size_t KEY_FILE_MAX_SIZE = KEY_FILE_EMPTY_SIZE + 3 * SECTION_CAPACITY;

// A length field holds any section.
static_assert(SECTION_CAPACITY < LENGTH_LIMIT);

/// Whether `start`, the first bytes of a file, begin with the magic number:
/// the file is a key file, not a source.
constexpr bool starts_like_key_file(Bytes start) {
  if (start.size() < KEY_FILE_MAGIC.size()) return false;
  for (std::size_t i = 0; i < KEY_FILE_MAGIC.size(); ++i)
    if (start[i] != KEY_FILE_MAGIC[i]) return false;
  return true;
}

}  // namespace tarnkey
