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
