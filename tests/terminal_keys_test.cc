#include "vocabulary/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tarnkey {
namespace {

TEST(TerminalKeyName, NamesWhatXtermStyleTerminalsSend) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x1b[A", "Up"},
      {"\x1bOA", "Up"},  // application cursor mode
      {"\x1b[H", "Home"},
      {"\x1b[5~", "PageUp"},  // the first of the row's names
      {"\x1b[3~", "Delete"},
      {"\x1bOP", "F1"},
      {"\x1b[24~", "F12"},
      {"\x1b", "Esc"},
      {"\x7f", "BS"},
      {"\x1b[1;2A", "Shift-Up"},
      {"\x1b[1;3D", "Alt-Left"},
      {"\x1b[1;5C", "Ctrl-Right"},
      {"\x1b[1;8F", "Shift-Alt-Ctrl-End"},
      {"\x1b[5;5~", "Ctrl-PageUp"},
      {"\x1b[15;2~", "Shift-F5"},
      {"\x1b[1;5P", "Ctrl-F1"},  // F1 to F4 change their form with a modifier
      {"\x1b[1;6S", "Shift-Ctrl-F4"},
      {"\x1b[1~", "Home"},  // as tmux, screen and the Linux console send it
      {"\x1b[4~", "End"},
      {"\x1b[Z", "Shift-Tab"},
      {"\x1bv", "Alt-v"},
      {"\x1b[", "Alt-["},
      {"\x1b\x1b", "Alt-Esc"},
      {"\x1b\x01", ""},
      // Nothing that the table does not hold, and no modifier out of range.
      {"q", ""},
      {"\x1b[1;1A", ""},
      {"\x1b[1;9A", ""},
      {"\x1b[2;5A", ""},
      {"\x1b[99~", ""},
      {"\x1b[1;5", ""},
      {"\x1bOZ", ""},
      {"", ""},
  };
  for (const auto& [sequence, name] : cases)
    EXPECT_EQ(terminal_key_name(bytes_of(sequence)), name) << ::testing::PrintToString(sequence);
}

}  // namespace
}  // namespace tarnkey
