// The control words of the source language, one row each: the word, and
// the section it selects or none for the stop entry. A control line
// is recognised by the word without its last character, as existing sources
// expect ("#end of bindings" selects the variables).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "vocabulary/sections.h"

namespace tarnkey {

struct ControlWord {
  std::string_view word;             // as it must be written, "#" included
  std::optional<SectionId> selects;  // the section it makes current; none: a stop entry

  /// The start of a line that makes it this control line.
  constexpr std::string_view prefix() const { return word.substr(0, word.size() - 1); }
};

/// In the order a line is compared with them. Their second characters
/// differ, so that one character tells them apart.
inline constexpr std::array<ControlWord, 4> CONTROL_WORDS{{
    {section_of(SectionId::line_edit).control_word, SectionId::line_edit},
    {section_of(SectionId::command).control_word, SectionId::command},
    {section_of(SectionId::variable).control_word, SectionId::variable},
    {"#stop", std::nullopt},
}};

/// What `control` does where `current` is the current section, as the
/// messages and the editor say it: "selects the command section", "adds a
/// stop entry to the line-edit section"; in the infinitive ("select ...",
/// "add ...") where asked. Never fails.
std::string control_word_effect(const ControlWord& control, SectionId current,
                                bool infinitive = false);

/// What `control` does and means, as an editor describes it: its effect,
/// and for the stop entry what the pager makes of it ("adds a stop entry
/// to the command section: the pager's own bindings of the section end
/// there"). Never fails.
std::string control_word_description(const ControlWord& control, SectionId current);

/// The row of CONTROL_WORDS that `control` is.
constexpr std::size_t row_of(const ControlWord& control) {
  return static_cast<std::size_t>(&control - CONTROL_WORDS.data());
}

/// Whether a line whose second character is `c` may be a control line.
constexpr bool may_start_control_word(unsigned char c) {
  for (const ControlWord& control : CONTROL_WORDS)
    if (static_cast<unsigned char>(control.word[1]) == c) return true;
  return false;
}

/// The control word that adds a stop entry.
constexpr const ControlWord& stop_control_word() {
  for (const ControlWord& control : CONTROL_WORDS)
    if (!control.selects) return control;
  return CONTROL_WORDS[0];  // there is one; see the check below
}

namespace control_word_checks {
constexpr bool well_formed() {
  if (stop_control_word().selects) return false;
  for (SectionId id : ALL_SECTIONS) {
    int selecting = 0;
    for (const ControlWord& control : CONTROL_WORDS) selecting += control.selects == id;
    if (selecting != 1) return false;
  }
  for (std::size_t i = 0; i < CONTROL_WORDS.size(); ++i) {
    if (CONTROL_WORDS[i].word.size() < 3 || CONTROL_WORDS[i].word[0] != '#') return false;
    for (std::size_t j = 0; j < i; ++j)
      if (CONTROL_WORDS[i].word[1] == CONTROL_WORDS[j].word[1]) return false;
  }
  return true;
}
static_assert(
    well_formed(),
    "each section and the stop entry need a control word, with second letters that differ");
}  // namespace control_word_checks

}  // namespace tarnkey
