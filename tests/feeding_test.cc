// A source compiles the same however it arrives: whole, or in blocks of
// any size, as reads from a pipe deliver it. The blocks are fed as the
// program feeds what it reads: the unfinished line is kept and passed again
// with the next block, and what is left at the end is the last line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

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
  Flow flow = Flow::go_on;

  bool operator==(const Outcome&) const = default;
};

Outcome outcome(const ParserState& state, const StringSink& sink, const DetailedReport& detail,
                Flow flow) {
  return {testing::hex(state.section(SectionId::command).bytes()),
          testing::hex(state.section(SectionId::line_edit).bytes()),
          testing::hex(state.section(SectionId::variable).bytes()),
          sink.text(),
          state.line_number,
          state.error_count,
          detail.warnings(),
          flow};
}

// Feeds `source` in blocks of `block` bytes (0: whole).
Outcome feed(const std::string& source, std::size_t block, bool detailed) {
  StringSink sink;
  PlainReport plain(sink);
  DetailedReport detail("src", sink);
  ParserState state(detailed ? static_cast<DiagnosticSink&>(detail) : plain, detailed);
  std::string held;
  const std::size_t step = block == 0 ? source.size() : block;
  for (std::size_t at = 0; at < source.size(); at += step) {
    held += source.substr(at, step);
    const FeedResult fed = compile_complete_lines(state, bytes_of(held));
    if (fed.flow == Flow::section_full) return outcome(state, sink, detail, fed.flow);
    held.erase(0, fed.used);
  }
  return outcome(state, sink, detail, compile_last_line(state, bytes_of(held)));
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
  // Each with the fewest lines it has, so that it is known to be read.
  const std::pair<std::string, std::int64_t> sources[] = {
      {example(), 11}, {crafted, 11}, {variables, 4}};
  for (const auto& [source, lines] : sources) {
    for (const bool detailed : {false, true}) {
      const Outcome whole = feed(source, 0, detailed);
      EXPECT_GE(whole.lines, lines);
      for (std::size_t block = 1; block <= 130; ++block)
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
}

}  // namespace
}  // namespace tarnkey
