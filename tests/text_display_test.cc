// What reaches a terminal of the source's bytes: printable UTF-8 as it is,
// everything that a terminal could act on in a visible notation.
#include "vocabulary/text_display.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnkey {
namespace {

TEST(PrintableUtf8, AcceptsOnlyWellFormedPrintableSequences) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"\xC3\xA9", 2},          // é
      {"\xC2\xA0", 0},          // a no-break space, which looks like a blank
      {"\xC2\xA1", 2},          // the first shown character after the C1 controls
      {"\xC2\x80", 0},          // C1 control
      {"\xC2\x9F", 0},          // C1 control
      {"\xC1\xBF", 0},          // overlong
      {"\xE0\x9F\xBF", 0},      // overlong
      {"\xE0\xA0\x80", 3},      // the first three-byte character
      {"\xED\x9F\xBF", 3},      // just below the surrogates
      {"\xED\xA0\x80", 0},      // a surrogate
      {"\xEF\xBF\xBD", 3},      // the replacement character
      {"\xF0\x8F\xBF\xBF", 0},  // overlong
      {"\xF0\x9F\x98\x80", 4},  // an emoji
      {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF
      {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"\xE9t", 0},         // a Latin-1 byte
      {"\x80", 0},          // a stray continuation byte
      {"\xE2\x82", 0},      // cut short
      {"\xE2\x82\x41", 0},  // not continued
      {"A", 0},             // ASCII is not a sequence
  };
  for (const auto& [text, length] : cases) {
    const Bytes bytes = bytes_of(text);
    EXPECT_EQ(printable_utf8_length(bytes.data(), bytes.data() + bytes.size()), length)
        << ::testing::PrintToString(text);
  }
}

// The marks of writing direction and the invisible operators come in
// ranges: each end is named, and the characters beside them are not.
TEST(InvisibleCharacterName, NamesTheEndsOfEachRangeAndNotTheirNeighbours) {
  const std::pair<std::uint32_t, std::string_view> cases[] = {
      {0x2029, "a paragraph separator"},
      {0x202A, "a mark of writing direction"},
      {0x202E, "a mark of writing direction"},  // right-to-left override
      {0x202F, ""},
      {0x2060, "a word joiner"},
      {0x2061, "an invisible operator"},
      {0x2064, "an invisible operator"},
      {0x2065, ""},
      {0x2066, "a mark of writing direction"},
      {0x2069, "a mark of writing direction"},
      {0x206A, ""},
  };
  for (const auto& [code, name] : cases)
    EXPECT_EQ(invisible_character_name(code), name) << std::hex << code;
}

TEST(AppendShown, NoControlByteReachesTheTerminal) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"a\tb", "a\tb"},
      {"\x1B[2J", "^[[2J"},
      {std::string("\0\x01\x1F", 3), "^@^A^_"},
      {"\x7F", "\\177"},
      {"\xC2\x9B"
       "31m",
       "\\302\\23331m"},  // a C1 CSI
      {"Jos\xC3\xA9", "Jos\xC3\xA9"},
      {"\xE9t\xFF", "\\351t\\377"},
  };
  for (const auto& [text, shown] : cases) {
    std::string out;
    append_shown(out, bytes_of(text));
    EXPECT_EQ(out, shown) << ::testing::PrintToString(text);
  }
}

// The columns of a text as shown, which the caret line under a source line
// and the action column of tarnkey-dump both count: a wide character
// takes two, a control character its two of "^X", any other byte its
// four of "\ooo".
TEST(TextColumns, CountWhatTheTerminalShows) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"quit", 4},
      {"\xC3\xA9", 1},                  // é
      {"\xE4\xBD\xA0\xE5\xA5\xBD", 4},  // two CJK characters
      {"\xF0\x9F\x98\x80 ", 3},         // an emoji and a blank
      {"\x1B[A", 4},                    // ^[[A
      {"\xE9t", 5},                     // \351t
      {"\t", 1},
  };
  for (const auto& [text, columns] : cases) EXPECT_EQ(text_columns(text), columns) << text;
}

}  // namespace
}  // namespace tarnkey
