// Finds the lines of a text, and the first "#" of each, with the C
// library's memchr, which each system tunes: on a source of comments it
// keeps within 1.1 times the time of "wc -l", and on a typical source it
// costs fewer instructions than a scanner of 64-byte blocks did.
#pragma once

#include <cstring>

#include "vocabulary/bytes.h"

namespace tarnkey {

/// One line of a text, as LineScanner finds it.
struct ScannedLine {
  const unsigned char* begin;
  const unsigned char* newline;     // the newline that ends the line
  const unsigned char* first_hash;  // the first "#" of the line, or `newline`
};

class LineScanner {
 public:
  explicit LineScanner(Bytes text) : end_(text.data() + text.size()), next_(text.data()) {}

  /// Finds the next line that ends in a newline. Returns false when the
  /// rest of the text, from rest(), holds no newline.
  bool next(ScannedLine& line) {
    const auto* newline = find(next_, end_, '\n');
    if (newline == nullptr) return false;
    const auto* hash = find(next_, newline, '#');
    line = {next_, newline, hash != nullptr ? hash : newline};
    next_ = newline + 1;
    return true;
  }

  /// Where the text after the last line found begins.
  const unsigned char* rest() const { return next_; }

 private:
  static const unsigned char* find(const unsigned char* from, const unsigned char* to,
                                   unsigned char c) {
    return static_cast<const unsigned char*>(
        std::memchr(from, c, static_cast<std::size_t>(to - from)));
  }

  const unsigned char* end_;
  const unsigned char* next_;  // the start of the next line
};

}  // namespace tarnkey
