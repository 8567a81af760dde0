// The three sections of a compiled source: what they are called, the code
// that introduces each in the key file, and the action list of each.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "vocabulary/actions.h"

namespace tarnkey {

/// The sections, in the order they are written to the key file.
enum class SectionId : unsigned char { command = 0, line_edit = 1, variable = 2 };
inline constexpr std::array<SectionId, 3> ALL_SECTIONS{SectionId::command, SectionId::line_edit,
                                                       SectionId::variable};

struct SectionNames {
  std::string_view name;  // in messages: "command", "line-edit", "variable"
  unsigned char code;     // in the key file: 'c', 'e', 'v'
};

inline constexpr std::array<SectionNames, 3> SECTION_NAMES{{
    {"command", 'c'},
    {"line-edit", 'e'},
    {"variable", 'v'},
}};

constexpr const SectionNames& names_of(SectionId id) {
  return SECTION_NAMES[static_cast<std::size_t>(id)];
}

/// The code that introduces a section in the key file.
constexpr unsigned char section_code(SectionId id) { return names_of(id).code; }

/// The action-name list of a section; empty for the variable section.
constexpr std::span<const ActionName> section_actions(SectionId id) {
  switch (id) {
    case SectionId::command:
      return COMMAND_ACTIONS;
    case SectionId::line_edit:
      return LINE_EDIT_ACTIONS;
    case SectionId::variable:
      break;
  }
  return {};
}

}  // namespace tarnkey
