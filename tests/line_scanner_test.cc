// Each line scanner finds what a plain search with memchr finds: every line
// that ends in a newline, its first "#", and where the rest begins. The
// texts are exact-size copies on the heap, so that the sanitizer build sees
// any read past their end.
#include "parser/line_scanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace tarnkey {
namespace {

struct Found {
  std::ptrdiff_t begin, newline, first_hash;
  bool operator==(const Found&) const = default;
};

std::vector<Found> reference(const unsigned char* text, std::size_t size, std::size_t& rest) {
  std::vector<Found> lines;
  const unsigned char* next = text;
  const unsigned char* const end = text + size;
  while (const auto* newline = static_cast<const unsigned char*>(
             std::memchr(next, '\n', static_cast<std::size_t>(end - next)))) {
    const auto* hash = static_cast<const unsigned char*>(
        std::memchr(next, '#', static_cast<std::size_t>(newline - next)));
    lines.push_back({next - text, newline - text, (hash != nullptr ? hash : newline) - text});
    next = newline + 1;
  }
  rest = static_cast<std::size_t>(next - text);
  return lines;
}

template <typename LineScanner>
std::vector<Found> scanned(const unsigned char* text, std::size_t size, std::size_t& rest) {
  std::vector<Found> lines;
  LineScanner scanner({text, size});
  for (ScannedLine line; scanner.next(line);)
    lines.push_back({line.begin - text, line.newline - text, line.first_hash - text});
  rest = static_cast<std::size_t>(scanner.rest() - text);
  return lines;
}

TEST(LineScanner, FindsWhatMemchrFinds) {
  std::mt19937 random(17);
  // Mostly plain bytes, with newlines and "#" at any distance, and bytes
  // that differ from them in one bit.
  const unsigned char alphabet[] = {'a', 'a', 'a', ' ', '\n', '#', '\r', 0x0B, '"', 0x8A, 0xA3, 0};
  for (int round = 0; round < 4000; ++round) {
    const std::size_t size = random() % 400;
    const std::size_t spread = 1 + random() % std::size(alphabet);
    auto text = std::make_unique<unsigned char[]>(size);
    for (std::size_t i = 0; i < size; ++i)
      text[i] = random() % 4 == 0 ? alphabet[random() % spread] : 'x';
    std::size_t expected_rest = 0, rest = 0;
    const std::vector<Found> expected = reference(text.get(), size, expected_rest);
    ASSERT_EQ(scanned<SearchingLineScanner>(text.get(), size, rest), expected)
        << "round " << round << ", " << size;
    ASSERT_EQ(rest, expected_rest) << "round " << round;
#if defined(__SSE2__)
    ASSERT_EQ(scanned<BlockLineScanner>(text.get(), size, rest), expected)
        << "round " << round << ", " << size;
    ASSERT_EQ(rest, expected_rest) << "round " << round;
#endif
  }
}

}  // namespace
}  // namespace tarnkey
