// Finds the lines of a text, and the first "#" of each: with the C
// library's memchr, which each system tunes (SearchingLineScanner), and on
// x86-64 also 64 bytes at a time (BlockLineScanner): for each block, SSE2
// compares give one bit for every newline and one for every "#", so that a
// line costs a few bit operations instead of a search of its own for its
// end and another for its comment. The blocks pay on a long text (a source
// of 200 MB of comments then takes about the time of "wc -l"), the
// searches on a short one, such as a whole typical source.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "vocabulary/bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnkey {

/// One line of a text, as LineScanner finds it.
struct ScannedLine {
  const unsigned char* begin;
  const unsigned char* newline;     // the newline that ends the line
  const unsigned char* first_hash;  // the first "#" of the line, or `newline`
};

#if defined(__SSE2__)

/// The texts from which BlockLineScanner pays.
inline constexpr std::size_t BLOCK_SCAN_FROM = 16384;

class BlockLineScanner {
 public:
  explicit BlockLineScanner(Bytes text)
      : end_(text.data() + text.size()), block_(text.data()), next_(text.data()) {
    classify_block();
  }

  /// Finds the next line that ends in a newline. Returns false when the
  /// rest of the text, from rest(), holds no newline.
  bool next(ScannedLine& line) {
    const unsigned char* hash = nullptr;  // a "#" of the line in an earlier block
    while (newlines_ == 0) {
      if (hash == nullptr && hashes_ != 0) hash = block_ + std::countr_zero(hashes_);
      if (end_ - block_ <= 64) return false;
      block_ += 64;
      classify_block();
    }
    const std::uint64_t through = newlines_ ^ (newlines_ - 1);  // bits up to the newline's
    const unsigned char* const newline = block_ + std::countr_zero(newlines_);
    if (hash == nullptr) {
      const std::uint64_t hashes = hashes_ & through;
      hash = hashes != 0 ? block_ + std::countr_zero(hashes) : newline;
    }
    line = {next_, newline, hash};
    newlines_ &= newlines_ - 1;
    hashes_ &= ~through;
    next_ = newline + 1;
    return true;
  }

  /// Where the text after the last line found begins.
  const unsigned char* rest() const { return next_; }

 private:
  // The bits of the block at block_; a block cut by the end of the text is
  // read from a copy padded with zeros, which are neither of the two.
  void classify_block() {
    const auto left = static_cast<std::size_t>(end_ - block_);
    if (left >= 64) {
      classify(block_);
      return;
    }
    unsigned char padded[64] = {};
    if (left != 0) std::memcpy(padded, block_, left);
    classify(padded);
  }

  void classify(const unsigned char* p) {
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i hash = _mm_set1_epi8('#');
    newlines_ = hashes_ = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      newlines_ |= static_cast<std::uint64_t>(
                       static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline))))
                   << (16 * i);
      hashes_ |= static_cast<std::uint64_t>(
                     static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, hash))))
                 << (16 * i);
    }
  }

  const unsigned char* end_;
  const unsigned char* block_;  // the start of the block the bits are of
  const unsigned char* next_;   // the start of the next line
  std::uint64_t newlines_ = 0;  // bits of the block at and after next_
  std::uint64_t hashes_ = 0;
};

#endif

class SearchingLineScanner {
 public:
  explicit SearchingLineScanner(Bytes text) : end_(text.data() + text.size()), next_(text.data()) {}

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
