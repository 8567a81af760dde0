// Escaped characters: the values successive reads yield from a text.
#include "parser/escape.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnkey {
namespace {

std::vector<int> read_all(std::string_view text) {
  Cursor cursor(bytes_of(text));
  std::vector<int> values;
  while (!cursor.at_end()) {
    const unsigned char* before = cursor.pos;
    values.push_back(read_escaped_char(cursor));
    EXPECT_GT(cursor.pos, before) << "no progress in " << text;
    EXPECT_LE(cursor.pos, cursor.end) << "read past the end of " << text;
  }
  return values;
}

struct EscapeCase {
  std::string_view text;
  std::vector<int> values;
};

TEST(ReadEscapedChar, YieldsTheValuesOfEachForm) {
  const EscapeCase cases[] = {
      {"\\e[A", {27, 91, 65}},
      {"\\b", {13}},  // a carriage return, as existing sources expect
      {"\\r", {13}},
      {"\\n\\t", {10, 9}},
      {"\\0", {0}},
      {"^@", {0}},
      {"\\101", {65}},
      {"\\1234", {83, 52}},  // at most three digits
      {"\\7777", {255, 55}},
      {"\\18", {1, 56}},  // 8 is no octal digit
      {"\\400", {0}},     // modulo 256
      {"^?", {31}},       // low five bits, not 127
      {"^A^a^[", {1, 1, 27}},
      {"\\q\\E\\8\\#\\^", {113, 69, 56, 35, 94}},
      {"\\\\", {92}},
      {"\\ ", {32}},
      {"\xE9\x80", {0xE9, 0x80}},  // high bytes are plain characters
      {"\\", {92}},                // a trailing backslash stands for itself
      {"^", {94}},                 // and so does a trailing caret
      {"a\\", {97, 92}},
      {"\\\xE9", {0xE9}},
      {"^\xC1", {1}},
      {std::string_view("\0", 1), {0}},  // a raw 0x00 is a character too
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(read_all(c.text), c.values) << c.text;
}

}  // namespace
}  // namespace tarnkey
