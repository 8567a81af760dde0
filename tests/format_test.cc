// The canonical layout of a source: table cases of what each kind of line
// becomes, and its promises over the fixtures and random sources: the key
// file is the same byte for byte, a second layout changes nothing, the
// lines stay as many, and a line with an error stays as it is.
#include "editor/format.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "test_support.h"

namespace tarnkey::editor {
namespace {

std::string formatted(const std::string& text) {
  return with_edits(text, format(analyse(text), text, {0, text.size()}));
}

TEST(Format, LaysOutEachKindOfLine) {
  struct Case {
    std::string_view source;
    std::string_view laid_out;
  };
  const Case cases[] = {
      // Consecutive bindings share an action column, one past the widest key.
      {"q quit\n\\e[A\tback-line\n  G   goto-end\n", "q    quit\n\\e[A back-line\nG    goto-end\n"},
      // One blank before an extra text, whose own blanks stay; two before
      // a comment where there is none. A line whose blanks mean something
      // to the compiler stays as it is: a "#" glued to the action, which
      // is warned of, and a key that begins with what would be taken for a
      // byte-order mark once the blank before it went.
      {"/  forw-search   a  b\nq quit  # x\n", "/ forw-search a  b\nq quit  # x\n"},
      {"q quit# x\nq   pipe# x\n", "q quit# x\nq   pipe# x\n"},
      {" \xef\xbb\xbfx quit\n", " \xef\xbb\xbfx quit\n"},
      // A text's stored blanks keep the comment where it is.
      {"/ forw-search ab  # c\n", "/ forw-search ab  # c\n"},
      // Comments, blank lines and control lines break a run; a line of
      // blanks becomes empty; control lines and comments stay.
      {"q quit\n   \nlong-key quit\n  # indented\nx quit\n#command  # c\nyy quit\n",
       "q quit\n\nlong-key quit\n  # indented\nx quit\n#command  # c\nyy quit\n"},
      // Variables are NAME=value.
      {"#env\nEDITOR = vi\\ m\nX =   \nY= # none\n", "#env\nEDITOR=vi\\ m\nX=\nY=  # none\n"},
      // A line with an error stays, and breaks the run; warnings do not.
      {"q   quit\nlonger qiut\nx   quit\n", "q quit\nlonger qiut\nx quit\n"},
      {"q quit\n\\e[A  back-line\n", "q    quit\n\\e[A back-line\n"},
      // Keys as wide as a terminal shows them; CRLF line ends stay.
      {"\xe6\x97\xa5 quit\r\nq  help\r\n", "\xe6\x97\xa5 quit\r\nq  help\r\n"},
      // A byte-order mark stays before the first line.
      {"\xEF\xBB\xBFq   quit\n", "\xEF\xBB\xBFq quit\n"},
      // A carriage return that ends the source, with no line feed after
      // it, is of the last line, as the parser reads it (here the extra
      // text): a layout keeps it once.
      {"x quit\nq   quit  \r", "x quit\nq quit \r"},
      // A source read as one line stays as it is.
      {"q   quit\rx   quit\r", "q   quit\rx   quit\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(formatted(std::string(c.source)), c.laid_out);
  }
}

TEST(Format, ARangeLaysOutTheLinesThatStartInItAsTheWholeDoes) {
  const std::string text = "q quit\n\\e[A   back-line\n  x quit\n";
  const Analysis analysis = analyse(text);
  const std::vector<TextEdit> edits = format(analysis, text, {7, 8});
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(text.substr(edits[0].replaced.begin, edits[0].replaced.end - edits[0].replaced.begin),
            "\\e[A   back-line");
  EXPECT_EQ(edits[0].text, "\\e[A back-line");
}

// The promises of a layout of `source`, named `name` in a failure;
// whether it changed the source.
bool check_layout(const std::string& source, const std::string& name) {
  const std::string once = formatted(source);
  SCOPED_TRACE(name + ": " + ::testing::PrintToString(source) + " -> " +
               ::testing::PrintToString(once));
  EXPECT_EQ(formatted(once), once);
  EXPECT_EQ(std::count(once.begin(), once.end(), '\n'),
            std::count(source.begin(), source.end(), '\n'));
  const testing::Compiled before(source, true), after(once, true);
  EXPECT_EQ(after.state.error_count, before.state.error_count);
  // The same findings, warnings too, each of the same line.
  const auto findings = [](const testing::Compiled& compiled) {
    std::vector<std::pair<int, std::int64_t>> found;
    for (const Diagnostic& d : compiled.records.records)
      found.emplace_back(static_cast<int>(d.id), d.line);
    return found;
  };
  EXPECT_EQ(findings(after), findings(before));
  for (const SectionId id : ALL_SECTIONS) EXPECT_EQ(after.section_hex(id), before.section_hex(id));
  // A line with an error is as it was.
  for (const Diagnostic& d : before.records.records) {
    if (d.severity() != Severity::error) continue;
    const auto line_of = [&](const std::string& text) {
      std::size_t start = 0;
      for (std::int64_t n = 1; n < d.line && start != std::string::npos; ++n)
        start = text.find('\n', start) + 1;
      return text.substr(start, text.find('\n', start) - start);
    };
    EXPECT_EQ(line_of(once), line_of(source)) << "line " << d.line;
  }
  return once != source;
}

TEST(Format, KeepsTheKeyFileOfEveryFixtureAndRandomSource) {
  int sources = 0, changed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(PROJECT_SOURCE_DIR) +
                                                               "/tests/diagnostics")) {
    if (entry.path().extension() != ".tarnkey") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    changed += check_layout({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()},
                            entry.path().filename().string());
    ++sources;
  }
  const char* keys[] = {"q",  "\\e[A",        "  x", "\\ ", "\\#a",
                        "^X", "\xe6\x97\xa5", "a=b", "\\0", "ab\\", " \xef\xbb\xbfx"};
  const char* actions[] = {"quit", "forw-search", "qiut", "left", "home", ""};
  const char* blanks[] = {" ", "\t", "   ", " \t ", ""};
  const char* extras[] = {"", "", "x", "x  ", "a b", "#c", "x#y", "\\#z", "\\ "};
  const char* comments[] = {"", "", "# c", "#c", " # c"};
  const char* lines[] = {"#command",   "#line-edit", "#env", "#stop",       "# env",
                         "  #command", "",           "   ",  "# a comment", "A=1",
                         "B = 2 ",     "C=  x # y",  "D",    "=x",          "E\t=\t"};
  std::mt19937 random(4040);
  const auto pick = [&](const auto& list) {
    return std::string(list[random() % (sizeof(list) / sizeof(list[0]))]);
  };
  for (int n = 0; n < 3000; ++n) {
    std::string source;
    for (int line = static_cast<int>(random() % 10); line >= 0; --line) {
      if (random() % 3 == 0)
        source += pick(lines);
      else
        source += pick(keys) + pick(blanks) + pick(actions) + pick(blanks) + pick(extras) +
                  pick(blanks) + pick(comments);
      source += random() % 5 == 0 ? "\r\n" : "\n";
    }
    changed += check_layout(source, "random " + std::to_string(n));
    ++sources;
  }
  EXPECT_GT(sources, 3000);
  EXPECT_GT(changed, 1500);  // most sources are not laid out already
}

}  // namespace
}  // namespace tarnkey::editor
