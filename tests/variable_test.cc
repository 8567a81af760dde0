// Variable lines: the entry each line appends and what it reports.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace tarnkey {
namespace {

using testing::Compiled;

struct VariableCase {
  std::string line;
  // The section's bytes in hexadecimal: name, 00, 81, value, 00. A line without a separating "="
  // ends after the name's 00, so "A b" leaves 41 00; a leading "=" is itself taken into the name.
  std::string entry;
  // Empty where the line is accepted. A report need not lose the entry: the last case drops both
  // null characters and still gives name and value.
  std::string messages;
};

TEST(ParseVariableLine, AppendsEntriesAndReportsErrors) {
  const VariableCase cases[] = {
      {"A=b", "41 00 81 62 00", ""},
      {"A = b", "41 00 81 62 00", ""},
      {"A=", "41 00 81 00", ""},
      {"A=b c  ", "41 00 81 62 20 63 20 20 00", ""},
      {"A=\\e", "41 00 81 1B 00", ""},
      {"A b", "41 00", "line 2: missing =\n"},
      {"A", "41 00", "line 2: missing =\n"},
      {"=x", "3D 78 00", "line 2: missing =\n"},
      {"A\\ B=1", "41 20 42 00 81 31 00", ""},
      {"A\\==1", "41 3D 00 81 31 00", ""},
      {"LONGER_THAN_SIXTEEN_CHARS=x",
       "4C 4F 4E 47 45 52 5F 54 48 41 4E 5F 53 49 58 54 45 45 4E 5F 43 48 41 52 53 00 81 78 00",
       ""},
      {"A=x # comment", "41 00 81 78 20 00", ""},
      {"A\\0=\\0b", "41 00 81 62 00", "line 2: null character\nline 2: null character\n"},
  };
  for (const VariableCase& c : cases) {
    Compiled compiled("#env\n" + c.line + "\n");
    EXPECT_EQ(compiled.section_hex(SectionId::variable), c.entry) << c.line;
    EXPECT_EQ(compiled.messages.text(), c.messages) << c.line;
  }
}

}  // namespace
}  // namespace tarnkey
