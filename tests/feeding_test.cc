// A source compiles the same however it arrives: whole, or in reads of
// any size, as a pipe delivers it. The reads go through the program's own
// read loop, with its look at the magic number, its search for a newline
// in what is new, and its buffer that grows for a long line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "driver/source_reader.h"
#include "report/detailed_report.h"
#include "report/plain_report.h"
#include "test_support.h"

namespace tarnkey {
namespace {

struct Outcome {
  std::string command, line_edit, variable;
  std::string messages;
  std::int64_t lines = 0;
  std::int64_t errors = 0;
  std::int64_t warnings = 0;
  ReadOutcome outcome = ReadOutcome::done;

  bool operator==(const Outcome&) const = default;
};

// Gives `text` in reads of at most `block` bytes; 0: all it is asked for.
class BlockReader final : public platform::Reader {
 public:
  BlockReader(std::string_view text, std::size_t block) : text_(text), block_(block) {}
  Read read(std::span<unsigned char> into) override {
    std::size_t n = std::min(into.size(), text_.size());
    if (block_ != 0) n = std::min(n, block_);
    std::memcpy(into.data(), text_.data(), n);
    text_.remove_prefix(n);
    return {n, std::nullopt};
  }

 private:
  std::string_view text_;
  std::size_t block_;
};

Outcome outcome(const ParserState& state, const StringSink& sink, const DetailedReport& detail,
                ReadOutcome read) {
  return {testing::hex(state.section(SectionId::command).bytes()),
          testing::hex(state.section(SectionId::line_edit).bytes()),
          testing::hex(state.section(SectionId::variable).bytes()),
          sink.text(),
          state.line_number,
          state.error_count,
          detail.warnings(),
          read};
}

// Feeds `source` in blocks of `block` bytes (0: whole).
Outcome feed(const std::string& source, std::size_t block, bool detailed) {
  StringSink sink;
  PlainReport plain(sink);
  DetailedReport detail("src", sink);
  ParserState state(detailed ? static_cast<DiagnosticSink&>(detail) : plain, detailed);
  BlockReader reader(source, block);
  return outcome(state, sink, detail, compile_input(state, reader).outcome);
}

std::string example() {
  std::ifstream in(EXAMPLE_SOURCE, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Feeding, EveryBlockSizeGivesTheSameResult) {
  // Lines that cross the 64-byte blocks in which lines are looked for, with
  // a "#" on either side of a block's end, escaped ones, CRLF and a bare
  // CR, errors and warnings, and a last line without a newline.
  std::string crafted = "q quit\r\nx examine " + std::string(60, 'a') + " # after 64\n" +
                        "y examine " + std::string(53, 'b') + "\\#c\\\\#d # e\n" +
                        std::string(130, ' ') + "# an indented comment\n" +
                        "z bogus\n#Command\n\n#env\nA=" + std::string(70, 'v') + "\rw\n" +
                        "B = c   \n#line-edit\n\\b left\r\nno-newline-at-end";
  const std::string variables = "q quit\n#env\nA=b c\nB=d";
  // A line longer than the read buffer, which must grow for it.
  const std::string long_line = "# " + std::string(200 * 1024, 'x') + "\nq quit\n";
  // Each with the fewest lines it has, so that it is known to be read.
  const std::pair<std::string, std::int64_t> sources[] = {
      {example(), 11}, {crafted, 11}, {variables, 4}, {long_line, 2}};
  for (const auto& [source, lines] : sources) {
    for (const bool detailed : {false, true}) {
      const Outcome whole = feed(source, 0, detailed);
      EXPECT_GE(whole.lines, lines);
      // The long line in reads of a few sizes only: each takes thousands.
      for (std::size_t block = 1; block <= 130; block += source.size() > 100000 ? 43u : 1u)
        ASSERT_EQ(feed(source, block, detailed), whole)
            << "blocks of " << block << (detailed ? ", detailed" : "");
    }
  }
  // The crafted source says what it should, so that the equality above is
  // about something.
  const Outcome crafted_plain = feed(crafted, 0, false);
  EXPECT_EQ(crafted_plain.messages,
            "line 5: unknown action\nline 13: command too long\nline 13: missing action\n");
  EXPECT_NE(crafted_plain.command.find("62 23 63 5C 23 64 20 00"), std::string::npos);
  const Outcome variables_plain = feed(variables, 0, false);
  EXPECT_EQ(variables_plain.variable, "41 00 81 62 20 63 00 42 00 81 64 00");
  EXPECT_EQ(variables_plain.lines, 4);
  EXPECT_EQ(feed(long_line, 0, false).command, "71 00 18");
}

// `text`, UTF-8, as UTF-16 with its byte-order mark.
std::string in_utf16(const std::string& text, bool big_endian) {
  std::u32string characters;
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t size = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    auto code = static_cast<char32_t>(size == 1 ? c : c & (0x7F >> size));
    for (std::size_t i = 1; i < size; ++i)
      code = code << 6 | static_cast<char32_t>(static_cast<unsigned char>(text[at + i]) & 0x3F);
    characters += code;
    at += size;
  }
  std::string bytes;
  const auto unit = [&](char32_t u) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  };
  unit(0xFEFF);
  for (char32_t code : characters) {
    if (code < 0x10000) {
      unit(code);
    } else {
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  return bytes;
}

// A source in UTF-16 with its byte-order mark compiles as the UTF-8 text
// it is, however its reads cut its units and pairs. C holds the first and
// last characters of each length in UTF-8 (U+0080, U+07FF, U+0800, U+FFFD,
// U+10000, U+10FFFF).
TEST(Feeding, Utf16WithItsMarkIsReadAsItsText) {
  const std::string source =
      "q quit\n# \xc3\xa9 \xf0\x9f\x98\x80\n#env\nA=\xc3\xa9\xf0\x9f\x98\x80\n"
      "C=\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbd\xf0\x90\x80\x80\xf4\x8f\xbf\xbf\nB=c";
  const Outcome utf8 = feed(source, 0, false);
  for (const bool big_endian : {false, true}) {
    const std::string utf16 = in_utf16(source, big_endian);
    for (std::size_t block = 0; block <= 9; ++block)
      EXPECT_EQ(feed(utf16, block, false), utf8) << block << (big_endian ? " big-endian" : "");
  }
  EXPECT_EQ(utf8.variable,
            "41 00 81 C3 A9 F0 9F 98 80 00 43 00 81 C2 80 DF BF E0 A0 80 EF BF BD F0 90 80 80 F4 "
            "8F BF BF 00 42 00 81 63 00");
}

// What UTF-16 cannot give a character for is U+FFFD (EF BF BD in UTF-8),
// however the reads cut it: a surrogate without its partner, before
// another unit or at the end, and an odd byte at the end.
TEST(Feeding, BrokenUtf16IsTheReplacementCharacter) {
  const std::string start = in_utf16("#env\nB=c", false);
  const std::string high("\x00\xd8", 2), low("\x00\xdc", 2), d("d\0", 2);
  const std::string FFFD = "EF BF BD ";
  const std::pair<std::string, std::string> cases[] = {
      {start + high + d, "42 00 81 63 " + FFFD + "64 00"},
      {start + low + d, "42 00 81 63 " + FFFD + "64 00"},
      {start + high, "42 00 81 63 " + FFFD + "00"},
      {start + high + high + low, "42 00 81 63 " + FFFD + "F0 90 80 80 00"},
      {start + "d", "42 00 81 63 " + FFFD + "00"},
  };
  for (const auto& [utf16, variable] : cases)
    for (std::size_t block = 0; block <= 5; ++block)
      EXPECT_EQ(feed(utf16, block, false).variable, variable) << testing::hex(utf16) << block;
}

// A compiled key file given as a source is refused before any line of it
// is compiled, however its first bytes arrive.
TEST(Feeding, KeyFileIsRefusedInEveryBlockSize) {
  const std::string key_file = testing::compile_to_key_file("q quit\n");
  for (std::size_t block = 0; block <= 12; ++block) {
    const Outcome fed = feed(key_file, block, false);
    EXPECT_EQ(fed.outcome, ReadOutcome::key_file) << block;
    EXPECT_EQ(fed.lines, 0) << block;
    EXPECT_EQ(fed.messages, "") << block;
  }
}

}  // namespace
}  // namespace tarnkey
