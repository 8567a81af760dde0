// The compiler's index of action names answers exactly as a scan of the
// action list does: for every name, and for every word one byte away from
// a name, in both sections.
#include "vocabulary/action_index.h"

#include <gtest/gtest.h>

#include <string>

#include "vocabulary/sections.h"

namespace tarnkey {
namespace {

// Every word that differs from `name` in one byte: one replaced by any
// value, one left out, or one added anywhere.
template <typename Check>
void for_each_near_word(std::string_view name, Check check) {
  check(std::string(name));
  for (std::size_t at = 0; at <= name.size(); ++at) {
    for (int value = 0; value < 256; ++value) {
      std::string added(name);
      added.insert(at, 1, static_cast<char>(value));
      check(added);
      if (at == name.size()) continue;
      std::string replaced(name);
      replaced[at] = static_cast<char>(value);
      check(replaced);
    }
    if (at < name.size()) check(std::string(name).erase(at, 1));
  }
}

TEST(ActionIndex, AnswersAsAScanOfTheList) {
  int words = 0;
  for (SectionId id : {SectionId::command, SectionId::line_edit}) {
    const ActionIndex& index = *section_of(id).index;
    for (SectionId from : {SectionId::command, SectionId::line_edit})
      for (const ActionName& row : section_of(from).actions)
        for_each_near_word(row.name, [&](const std::string& word) {
          ++words;
          ASSERT_EQ(index.find(word), find_action_code(section_of(id).actions, word))
              << ::testing::PrintToString(word) << " in " << section_of(id).name;
        });
  }
  EXPECT_GT(words, 500000);
}

}  // namespace
}  // namespace tarnkey
