// The findings as records: which item of the line each marks, the values
// and fixes it carries, and that every fix does what its advice says.
#include "parser/findings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace tarnkey {
namespace {

using testing::Compiled;

std::string item_of(const std::string& source, const Diagnostic& d) {
  std::size_t start = 0;
  for (std::int64_t line = 1; line < d.line; ++line) start = source.find('\n', start) + 1;
  return source.substr(start + d.begin, d.end - d.begin);
}

std::vector<std::string> fix_texts(const Diagnostic& d) {
  std::vector<std::string> texts;
  for (const Fix& fix : d.fixes) texts.push_back(fix.text);
  return texts;
}

struct Case {
  std::string source;
  Message id;
  std::string item;                // the bytes the record marks
  std::vector<std::string> fixes;  // the texts its fixes put there
};

TEST(Findings, MarkTheirItemAndCarryTheirFixes) {
  const Case cases[] = {
      {"q quti\n", Message::unknown_action_misspelt, "quti", {"quit"}},
      // Three names are as near as each other: the first two are offered.
      {"x acro-line\n", Message::unknown_action_misspelt, "acro-line", {"back-line", "forw-line"}},
      {"q QUIT\n", Message::unknown_action_in_upper_case, "QUIT", {"quit"}},
      {"my key quit\n", Message::unknown_action_blank_in_key, "key", {"\\ "}},
      {"q\n", Message::missing_action, "", {}},
      {"q quit\n#env\nA\n", Message::missing_equals_at_end, "", {}},
      {"a\\0b quit\n", Message::escaped_null, "\\0", {""}},
      {"\\x1b[A back-line\n", Message::no_escape_of_a_byte, "\\x", {"\\e", "\\033"}},
      {"\\q quit\n", Message::no_escape, "\\q", {"q"}},
      // The last character: all four bytes of its UTF-8.
      {"#env\nL=\\U10FFFF\n", Message::no_escape_of_a_character, "\\U", {"\\364\\217\\277\\277"}},
      // Other programs' Ctrl and Alt, in either case of their letter.
      {"c-x quit\n", Message::other_notation, "c-x", {"^X"}},
      {"m-x quit\n", Message::other_notation, "m-x", {"\\ex"}},
      {"<A-j> quit\n", Message::other_notation, "<A-j>", {"\\ej"}},
      {"a-J quit\n", Message::other_notation, "a-J", {"\\eJ"}},
      {"^? quit\n", Message::caret_question, "^?", {"\\177"}},
      {"\\b quit\n", Message::backslash_b, "\\b", {"^H", "\\010"}},
      {"x examine a  \n", Message::stored_blanks, "  ", {"", "\\ \\ "}},
      {"#envx\n", Message::inexact_control_line, "#envx", {"#env"}},
      {"  #env\n", Message::indented_control_word, "#env", {"#env"}},
      {"# env\n", Message::blank_after_hash, "# env", {"#env"}},
      {"#ENV\n", Message::control_word_in_other_case, "#ENV", {"#env"}},
      {"#comma\n", Message::short_control_word, "#comma", {"#command"}},
  };
  for (const Case& c : cases) {
    Compiled compiled(c.source, true);
    ASSERT_EQ(compiled.records.records.size(), 1u) << c.source;
    const Diagnostic& d = compiled.records.records[0];
    EXPECT_EQ(d.id, c.id) << c.source;
    EXPECT_EQ(item_of(c.source, d), c.item) << c.source;
    EXPECT_EQ(fix_texts(d), c.fixes) << c.source;
  }
}

// A duplicate key points at the binding it repeats.
TEST(Findings, DuplicateKeyNamesTheEarlierBinding) {
  Compiled compiled("# keys\n  q quit\nj forw-line\nq back-line\n", true);
  ASSERT_EQ(compiled.records.records.size(), 1u);
  const Diagnostic& d = compiled.records.records[0];
  EXPECT_EQ(d.id, Message::duplicate_key);
  EXPECT_EQ(d.line, 4);
  EXPECT_EQ(d.related.line, 2);
  EXPECT_EQ(d.related.begin, 2u);
  EXPECT_EQ(d.related.end, 3u);
}

// A full section is one record, for the line that did not fit, with what
// the section held and what the line needed.
TEST(Findings, FullSectionSaysHowMuchTheLineNeeded) {
  std::string source = "#env\n";
  for (int i = 0; i < 49; ++i) source += "V" + std::to_string(i % 10) + "=abcde\n";  // 10 each
  source += "LONG=" + std::string(20, 'x') + "\n";
  Compiled compiled(source, true);
  EXPECT_EQ(compiled.flow, Flow::section_full);
  ASSERT_EQ(compiled.records.records.size(), 1u);
  const Diagnostic& d = compiled.records.records[0];
  EXPECT_EQ(d.id, Message::section_full);
  EXPECT_EQ(d.line, 51);
  ASSERT_EQ(d.values.size(), 5u);
  EXPECT_EQ(d.values[2].number, 490);  // taken
  EXPECT_EQ(d.values[3].number, 27);   // needed: "LONG", 0x00, 0x81, the value, 0x00
}

std::string with_fix(const std::string& source, const Diagnostic& d, const Fix& fix) {
  std::size_t start = 0;
  for (std::int64_t line = 1; line < d.line; ++line) start = source.find('\n', start) + 1;
  std::string fixed = source;
  fixed.replace(start + fix.begin, fix.end - fix.begin, fix.text);
  return fixed;
}

// How many findings of `problem` the records hold on `line`.
int count_on(const std::vector<Diagnostic>& records, std::int64_t line, Problem problem) {
  int count = 0;
  for (const Diagnostic& d : records) count += d.line == line && d.problem() == problem;
  return count;
}

// Every fix of `source`'s findings, applied alone: its line has one such
// finding fewer; the source has no more errors than before, but where the
// fix writes a control word, which changes the section of the lines after
// it as its warning advises; and a fix that keeps stored blanks keeps the
// key file's bytes. Returns how many fixes there were.
int check_every_fix(const std::string& source, const std::string& name) {
  int fixes = 0;
  const Compiled before(source, true);
  for (const Diagnostic& d : before.records.records) {
    for (std::size_t f = 0; f < d.fixes.size(); ++f) {
      const Fix& fix = d.fixes[f];
      ++fixes;
      const std::string what = name + ":" + std::to_string(d.line) + ": " +
                               std::string(problem_row(d.problem()).name) + " -> '" + fix.text +
                               "' in " + ::testing::PrintToString(source);
      const Compiled after(with_fix(source, d, fix), true);
      if (d.problem() != Problem::comment_like_control_line) {
        EXPECT_LE(after.state.error_count, before.state.error_count) << what;
      }
      EXPECT_EQ(count_on(after.records.records, d.line, d.problem()),
                count_on(before.records.records, d.line, d.problem()) - 1)
          << what;
      if (d.problem() == Problem::stored_blanks && !fix.text.empty()) {
        for (const SectionId id : ALL_SECTIONS)
          EXPECT_EQ(after.section_hex(id), before.section_hex(id)) << what;
      }
    }
  }
  return fixes;
}

TEST(Findings, EachFixRemovesItsFinding) {
  int fixes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(PROJECT_SOURCE_DIR) +
                                                               "/tests/diagnostics")) {
    if (entry.path().extension() != ".tarnkey") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    fixes += check_every_fix(source, entry.path().filename().string());
  }
  EXPECT_GT(fixes, 20);
}

// The same over random sources of the pieces that findings are made of:
// keys of escapes, invisible and null characters and blanks, misspelt
// actions, control words written wrong, values in quotes.
TEST(Findings, EachFixOfARandomSourceRemovesItsFinding) {
  const char* keys[] = {"q",   "\\e[A",   "\\x1b", "\\1b", "^?",      "\\b",          "<Up>",
                        "C-x", "M-x",     "\\0",   "^@",   "\\E",     "\xE2\x80\x8B", "a\u200Bb",
                        "\\q", "\\u00e9", "x\t",   "a=b",  "\xC2\xA0"};
  const char* actions[] = {"quit",      "qiut",   "Quit", "shellp", "kill",
                           "back-line", "nosuch", "left", "home",   ""};
  const char* extras[] = {"",     "",     " x",    " x ",  " x\t",    " x \t ",
                          " \\0", " \\e", " #inc", " a#b", " x #y\\0"};
  const char* lines[] = {"#command",   "#line-edit", "#env",    "#stop",      "# env",
                         "  #command", "#Command",   "#comand", "#lineedit",  "#comma",
                         "#command x", "A=\"b\"",    "B='c'",   "export C=1", "long name = x",
                         "COLOR=#f00", "P=a #b",     "D",       "=x",         "E=v\t",
                         "\\0=1",      "F\\0=2",     "",        "# a comment"};
  std::mt19937 random(5150);
  const auto pick = [&](const auto& list) {
    return std::string(list[random() % (sizeof(list) / sizeof(list[0]))]);
  };
  int fixes = 0;
  for (int n = 0; n < 300; ++n) {
    std::string source;
    for (int line = static_cast<int>(random() % 12); line >= 0; --line) {
      if (random() % 3 == 0)
        source += pick(lines);
      else
        source += pick(keys) + (random() % 2 ? "\t" : " ") + pick(actions) + pick(extras);
      source += '\n';
    }
    fixes += check_every_fix(source, "random " + std::to_string(n));
  }
  EXPECT_GT(fixes, 300);
}

}  // namespace
}  // namespace tarnkey
