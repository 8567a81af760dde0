// Numbers shared by the parser and the key file: the capacities of a
// compiled source and the byte values that carry a meaning inside entries.
#pragma once

#include <cstddef>

namespace tarnkey {

/// Bytes that one section of the key file can hold.
inline constexpr std::size_t SECTION_CAPACITY = 500;
/// Characters of a key sequence that are kept; later ones are reported.
inline constexpr int MAX_KEY_CHARS = 16;
/// First value that a two-byte length field cannot hold.
inline constexpr int LENGTH_LIMIT = 4096;
/// Added to an action code when an extra text follows the code.
inline constexpr unsigned char EXTRA_FLAG = 0x80;
/// Code given to an action word that no list knows; no list row carries it.
inline constexpr unsigned char ACTION_UNKNOWN = 100;
/// Action code of the stop entry, whose key is empty.
inline constexpr unsigned char ACTION_STOP = 103;
/// Byte between a variable's name and its value (action code 1 with the flag).
inline constexpr unsigned char VARIABLE_MARK = 0x81;

}  // namespace tarnkey
