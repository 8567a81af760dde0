// Line dispatch: control lines, comments, stripping and the full section.
#include "parser/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "test_support.h"

namespace tarnkey {
namespace {

using testing::Compiled;
using testing::hex;

struct SourceCase {
  std::string source;
  std::string command, line_edit, variable;  // the three sections in hex
  std::string messages;
};

TEST(DispatchLine, SelectsSectionsAndDropsComments) {
  const SourceCase cases[] = {
      {"", "", "", "", ""},
      {"  #command\nq quit\n", "71 00 18", "", "", ""},
      {"#line-edit\n#command and more\nq quit\n", "71 00 18", "", "", ""},
      {"#line-edit\n#comman\nq quit\n", "71 00 18", "", "", ""},
      {"#line-edi\nq left\n", "", "71 00 04", "", ""},
      {"#end of the bindings\nA=b\n", "", "", "41 00 81 62 00", ""},
      {"#story\n", "00 67", "", "", ""},
      {"#env\n#stop\n", "", "", "00 67", ""},
      {"# a comment\n \t \n\n#\n", "", "", "", ""},
      {"x examine \\#y\n", "78 00 89 23 79 00", "", "", ""},
      {"x examine #y\n", "78 00 09", "", "", ""},
      {"x examine \\\\#y\n", "78 00 89 5C 23 79 00", "", "", ""},
      {"#COMMAND\n", "", "", "", ""},  // control words are case-sensitive: a comment
      {"q quit\n#line-edit\nq left\n#command\nr repaint\n", "71 00 18 72 00 19", "71 00 04", "",
       ""},
      {"#env\nA=b\n#command\nq quit\n", "71 00 18", "", "41 00 81 62 00", ""},
      {"q\nr bad\n#env\nX\n", "71 00 72 00 64", "", "58 00",
       "line 1: missing action\nline 2: unknown action\nline 4: missing =\n"},
  };
  for (const SourceCase& c : cases) {
    Compiled compiled(c.source);
    EXPECT_EQ(compiled.section_hex(SectionId::command), c.command) << c.source;
    EXPECT_EQ(compiled.section_hex(SectionId::line_edit), c.line_edit) << c.source;
    EXPECT_EQ(compiled.section_hex(SectionId::variable), c.variable) << c.source;
    EXPECT_EQ(compiled.messages.text(), c.messages) << c.source;
    EXPECT_EQ(compiled.flow, Flow::go_on);
  }
}

// Comments that begin like a control word, but shorter or otherwise, stay
// comments in every section: they neither switch nor add anything.
TEST(DispatchLine, NearControlWordsAreComments) {
  const std::pair<std::string, SectionId> sections[] = {{"#command\n", SectionId::command},
                                                        {"#line-edit\n", SectionId::line_edit},
                                                        {"#env\n", SectionId::variable}};
  for (const auto& [select, id] : sections) {
    for (const char* comment : {"#see below", "#s", "#st", "#co", "#commen", "#line-ed", "#e"}) {
      const std::string line = id == SectionId::variable ? "A=b\n" : "end end\n";
      Compiled compiled(select + comment + "\n" + line);
      const std::string expected =
          id == SectionId::variable
              ? "41 00 81 62 00"
              : (id == SectionId::command ? "65 6E 64 00 10" : "65 6E 64 00 0A");
      for (SectionId other : ALL_SECTIONS)
        EXPECT_EQ(compiled.section_hex(other), other == id ? expected : "") << select << comment;
      EXPECT_EQ(compiled.messages.text(), "") << comment;
    }
  }
}

// A control line is one also as the last line of a source without a final
// newline, written with no more characters than select it.
TEST(DispatchLine, ControlLineWithoutNewlineAtTheEnd) {
  const std::tuple<std::string, SectionId, std::string> cases[] = {
      {"q quit\n#en", SectionId::variable, "71 00 18"},
      {"q quit\n#line-edi", SectionId::line_edit, "71 00 18"},
      {"#env\n#comman", SectionId::command, ""},
      {"q quit\n#sto", SectionId::command, "71 00 18 00 67"},
  };
  for (const auto& [source, current, command] : cases) {
    Compiled compiled(source);
    EXPECT_EQ(compiled.state.current, current) << source;
    EXPECT_EQ(compiled.section_hex(SectionId::command), command) << source;
    EXPECT_EQ(compiled.messages.text(), "") << source;
  }
}

TEST(StripLine, CutsAtAnUnescapedHash) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"x #y", "x "}, {"x\\#y", "x\\#y"},   {"  \tx", "x"},     {"#x", ""},
      {"   ", ""},    {"a\\#b#c", "a\\#b"}, {"x y  ", "x y  "},
  };
  for (const auto& [line, stripped] : cases) {
    const Bytes text = strip_line(bytes_of(line));
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), stripped)
        << line;
  }
}

// 500 bytes fit in a section; the 501st ends the parse at once with a
// message for the current line, whatever else was counted before.
TEST(AppendByte, FullSectionStopsTheParse) {
  std::string source = "#line-edit\n";
  for (int i = 0; i < 166; ++i) source += "a up\n";  // 3 bytes each: 498
  source += "#stop\n";                               // 500
  Compiled exact(source);
  EXPECT_EQ(exact.flow, Flow::go_on);
  EXPECT_EQ(exact.state.section(SectionId::line_edit).bytes().size(), 500u);
  EXPECT_EQ(exact.messages.text(), "");

  Compiled over("q\n" + source + "b up\nc bogus\n");
  EXPECT_EQ(over.flow, Flow::section_full);
  EXPECT_EQ(over.messages.text(), "line 1: missing action\nline 170: too many commands\n");
  EXPECT_EQ(over.state.error_count, 2);
}

}  // namespace
}  // namespace tarnkey
