// Bytes and text: the compiler reads and writes bytes, and compares them
// with names and puts them in messages as text.
#pragma once

#include <span>
#include <string_view>

namespace tarnkey {

using Bytes = std::span<const unsigned char>;

/// The bytes of a text, for parsers and tests that start from a string.
inline Bytes bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

/// The text of some bytes, to compare them with names or put them in a
/// message.
inline std::string_view text_of(Bytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace tarnkey
