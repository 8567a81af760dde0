#include "vocabulary/key_notation.h"

#include <gtest/gtest.h>

#include <string>

#include "vocabulary/notation.h"
#include "vocabulary/terminal_keys.h"

namespace tarnkey {
namespace {

TEST(OtherNotation, NamesTheKeyAndHowASourceWritesIt) {
  struct Case {
    std::string_view written;
    std::string_view meaning;  // empty where it is no other notation
    std::string_view source;
  };
  const Case cases[] = {
      {"<Up>", "the Up key", "\\e[A"},
      {"<CR>", "the Enter key", "\\r"},
      {"<cr>", "the Enter key", "\\r"},
      {"<Space>", "the Space key", "\\ "},
      {"<S-Tab>", "Shift-Tab", "\\e[Z"},
      {"<C-Left>", "Ctrl-Left", "\\e[1;5D"},
      {"<M-CR>", "Alt-Enter", "\\e\\r"},
      {"<C-x>", "Ctrl-X", "^X"},
      {"C-x", "Ctrl-X", "^X"},
      {"C-M-v", "Alt-Ctrl-V", "\\e^V"},
      {"M-x", "Alt-x", "\\ex"},
      {"ctrl-f", "Ctrl-F", "^F"},
      {"Ctrl+F", "Ctrl-F", "^F"},
      {"CTRL-F", "Ctrl-F", "^F"},
      {"Control-[", "Ctrl-[", "\\e"},
      {"alt-v", "Alt-v", "\\ev"},
      {"Meta+Space", "Alt-Space", "\\e\\ "},
      {"\\C-f", "Ctrl-F", "^F"},
      {"\\M-v", "Alt-v", "\\ev"},
      {"\\M-\\C-v", "Alt-Ctrl-V", "\\e^V"},
      {"Ctrl-Alt-Del", "Alt-Ctrl-Delete", "\\e[3;7~"},
      {"<C-F5>", "Ctrl-F5", "\\e[15;5~"},
      {"<S-F1>", "Shift-F1", "\\e[1;2P"},
      {"S-x", "Shift-X", "X"},
      {"<C-#>", "Ctrl-#", ""},  // no terminal sends it
      // What a source may mean as it stands: a name without brackets,
      // emacs's super key, a character alone in brackets, a sequence of
      // several keys, a modifier with no key, Ctrl with what gives 0x00.
      {"Up", "", ""},
      {"s-x", "", ""},
      {"<a>", "", ""},
      {"<C-x><C-c>", "", ""},
      {"C-", "", ""},
      {"<C->", "", ""},
      {"C-@", "", ""},
      {"<C-Space>", "", ""},
      {"x-y", "", ""},
      {"<>", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const std::optional<OtherNotation> found = read_other_notation(c.written);
    ASSERT_EQ(found.has_value(), !c.source.empty());
    if (!found) continue;
    EXPECT_EQ(found->meaning, c.meaning);
    EXPECT_EQ(found->source, c.source);
  }
}

// What a modified key in brackets is written as is what -k and the hover
// name by the same words: the two tables agree.
TEST(OtherNotation, AgreesWithTheNamesOfWhatTerminalsSend) {
  const std::string_view modifiers[] = {"S-", "M-", "C-", "C-S-", "C-M-S-"};
  for (const TerminalKey& key : TERMINAL_KEYS) {
    const std::string base = bytes_written_by(key.source);
    // Esc, Tab, Enter and BS take no parameter; Shift-Tab has its own.
    if (base.size() < 3 || key.name.find('-') != std::string_view::npos) continue;
    for (const std::string_view modifier : modifiers) {
      const std::string written = "<" + std::string(modifier) + std::string(key.name) + ">";
      SCOPED_TRACE(written);
      const std::optional<OtherNotation> found = read_other_notation(written);
      ASSERT_TRUE(found);
      EXPECT_EQ(terminal_key_name(bytes_of(bytes_written_by(found->source))), found->meaning);
    }
  }
}

}  // namespace
}  // namespace tarnkey
