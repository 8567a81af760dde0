// Binding lines: what each line appends to its section and what it reports.
#include "parser/binding.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace tarnkey {
namespace {

using testing::Compiled;

struct BindingCase {
  SectionId section;
  std::string line;
  std::string entry;     // the section's bytes afterwards, in hex
  std::string messages;  // exact text reported
};

std::string in_section(SectionId id, const std::string& line) {
  return (id == SectionId::line_edit ? "#line-edit\n" : "") + line + "\n";
}

TEST(ParseBindingLine, AppendsEntriesAndReportsErrors) {
  const SectionId cmd = SectionId::command;
  const SectionId edit = SectionId::line_edit;
  const BindingCase cases[] = {
      {cmd, "q quit", "71 00 18", ""},
      {cmd, "\\e[A back-line", "1B 5B 41 00 02", ""},
      {cmd, "^X^V examine foo", "18 16 00 89 66 6F 6F 00", ""},
      {cmd, "x noaction", "78 00 65", ""},
      {cmd, "end end", "65 6E 64 00 10", ""},
      {edit, "end end", "65 6E 64 00 0A", ""},
      {edit, "\\e[D left", "1B 5B 44 00 04", ""},
      {edit, "q quit", "71 00 64", "line 2: unknown action\n"},
      {cmd, "q QUIT", "71 00 64", "line 1: unknown action\n"},
      {cmd, "q", "71 00", "line 1: missing action\n"},
      {cmd, "q \t ", "71 00", "line 1: missing action\n"},
      {cmd, "x examine  a b  ", "78 00 89 61 20 62 20 20 00", ""},
      {cmd, "x examine foo # note", "78 00 89 66 6F 6F 20 00", ""},
      {cmd, "\\  quit", "20 00 18", ""},
      {cmd, "x bogus more", "78 00 E4 6D 6F 72 65 00", "line 1: unknown action\n"},
      // The same first letter and length as an action, for each length that
      // the index compares its own way (under four, four to seven, eight and
      // more): unknown all the same.
      {edit, "x ux", "78 00 64", "line 2: unknown action\n"},
      {cmd, "x exd", "78 00 64", "line 1: unknown action\n"},
      {edit, "x exd", "78 00 64", "line 2: unknown action\n"},
      {cmd, "x quiz", "78 00 64", "line 1: unknown action\n"},
      {edit, "x lefx", "78 00 64", "line 2: unknown action\n"},
      {cmd, "x examinf", "78 00 64", "line 1: unknown action\n"},
      {cmd, "x forw-lind", "78 00 64", "line 1: unknown action\n"},
      {edit, "x word-lefx", "78 00 64", "line 2: unknown action\n"},
      {cmd, "x reverse-search-alm", "78 00 64", "line 1: unknown action\n"},
      // Each section's own list, and nothing of the other one.
      {cmd, "a goto-end", "61 00 10", ""},
      {cmd, "a toggle-option", "61 00 2F", ""},
      {cmd, "a word-left", "61 00 64", "line 1: unknown action\n"},
      {edit, "a word-left", "61 00 05", ""},
      {edit, "a invalid", "61 00 66", ""},
      {edit, "a invalid-", "61 00 64", "line 2: unknown action\n"},
      {cmd, "x examine \\e\\#", "78 00 89 1B 23 00", ""},
      {cmd, "abcdefghijklmnop quit", "61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 00 18", ""},
      {cmd, "abcdefghijklmnopq quit", "61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 00 18",
       "line 1: command too long\n"},
      {cmd, "abcdefghijklmnopqr quit", "61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 00 18",
       "line 1: command too long\nline 1: command too long\n"},
  };
  for (const BindingCase& c : cases) {
    Compiled compiled(in_section(c.section, c.line));
    EXPECT_EQ(compiled.section_hex(c.section), c.entry) << c.line;
    EXPECT_EQ(compiled.messages.text(), c.messages) << c.line;
    EXPECT_EQ(compiled.state.error_count, c.messages.empty() ? 0 : 1) << c.line;
  }
}

// A 0x00 would end the entry early for the pager: it is reported, once per
// character, and not appended, wherever it comes from.
TEST(ParseBindingLine, RefusesNullCharacters) {
  const BindingCase cases[] = {
      {SectionId::command, "a\\0b quit", "61 62 00 18", "line 1: null character\n"},
      {SectionId::command, "^@ quit", "00 18", "line 1: null character\n"},
      {SectionId::command, "a^\\ quit", "61 1C 00 18", ""},
      {SectionId::command, "a^  quit", "61 00 18", "line 1: null character\n"},
      {SectionId::command, "x examine \\000\\400y", "78 00 89 79 00",
       "line 1: null character\nline 1: null character\n"},
      {SectionId::command, std::string("a\0b quit", 8), "61 62 00 18", "line 1: null character\n"},
      // Past the sixteenth character the length is what is reported.
      {SectionId::command, "abcdefghijklmnop\\0 quit",
       "61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 00 18", "line 1: command too long\n"},
      {SectionId::command, "abcdefghijklmno\\0 quit",
       "61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 00 18", "line 1: null character\n"},
  };
  for (const BindingCase& c : cases) {
    Compiled compiled(in_section(c.section, c.line));
    EXPECT_EQ(compiled.section_hex(c.section), c.entry) << c.line;
    EXPECT_EQ(compiled.messages.text(), c.messages) << c.line;
  }
}

}  // namespace
}  // namespace tarnkey
