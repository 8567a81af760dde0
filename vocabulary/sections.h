// The three sections of a compiled source, one row each: what messages
// call it, the code that introduces it in the key file, the control word
// that selects it, its action list and the index over that list, and what
// its entries are called.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "vocabulary/action_index.h"
#include "vocabulary/actions.h"

namespace tarnkey {

/// The sections, in the order they are written to the key file.
enum class SectionId : unsigned char { command = 0, line_edit = 1, variable = 2 };
inline constexpr std::array<SectionId, 3> ALL_SECTIONS{SectionId::command, SectionId::line_edit,
                                                       SectionId::variable};

struct Section {
  SectionId id;
  std::string_view name;                         // in messages: "command", "line-edit", "variable"
  unsigned char code;                            // in the key file: 'c', 'e', 'v'
  std::string_view control_word;                 // the line that selects it, "#" included
  std::span<const ActionName> actions;           // empty for the variable section
  std::span<const OtherActionName> other_names;  // what other programs call its actions
  const ActionIndex* index;                      // over `actions`; null for the variable section
  std::string_view entries;                      // what its entries are: "bindings", "variables"
};

inline constexpr std::array<Section, 3> SECTIONS{{
    {SectionId::command, "command", 'c', "#command", COMMAND_ACTIONS, OTHER_COMMAND_NAMES,
     &COMMAND_INDEX, "bindings"},
    {SectionId::line_edit, "line-edit", 'e', "#line-edit", LINE_EDIT_ACTIONS, OTHER_LINE_EDIT_NAMES,
     &LINE_EDIT_INDEX, "bindings"},
    {SectionId::variable, "variable", 'v', "#env", {}, {}, nullptr, "variables"},
}};

constexpr const Section& section_of(SectionId id) { return SECTIONS[static_cast<std::size_t>(id)]; }

namespace section_checks {
constexpr bool well_formed() {
  for (std::size_t i = 0; i < SECTIONS.size(); ++i) {
    const Section& row = SECTIONS[i];
    if (static_cast<std::size_t>(row.id) != i || ALL_SECTIONS[i] != row.id) return false;
    // The variable section has neither; each other one its own index.
    if (row.actions.empty() ? row.index != nullptr : !row.index->covers(row.actions)) return false;
    // Other programs' names point at an action of the section and are
    // none of ours, which would never get so far as to be looked up.
    for (const OtherActionName& other : row.other_names) {
      if (!find_action_code(row.actions, other.ours)) return false;
      for (const Section& any : SECTIONS)
        if (find_action_code(any.actions, other.name)) return false;
    }
  }
  return true;
}
static_assert(well_formed(),
              "SECTIONS holds each section once, in order, with its own index, and other "
              "programs' names of its actions");
}  // namespace section_checks

}  // namespace tarnkey
