// The control words of the source language, one row each: the word, what a
// line that starts with it does, and how a message says so. A control line
// is recognised by the word without its last character, as existing sources
// expect ("#end of bindings" selects the variables).
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "vocabulary/sections.h"

namespace tarnkey {

struct ControlWord {
  std::string_view word;             // as it must be written, "#" included
  std::optional<SectionId> selects;  // the section it makes current; none: a stop entry
  std::string_view verb;             // what the line does to ...
  std::string_view object;           // ... this; {} is the current section's name

  /// The start of a line that makes it this control line.
  constexpr std::string_view prefix() const { return word.substr(0, word.size() - 1); }
};

/// In the order a line is compared with them. Their second characters
/// differ, so that one character tells them apart.
inline constexpr std::array<ControlWord, 4> CONTROL_WORDS{{
    {"#line-edit", SectionId::line_edit, "select", "the line-edit section"},
    {"#command", SectionId::command, "select", "the command section"},
    {"#env", SectionId::variable, "select", "the variable section"},
    {"#stop", std::nullopt, "add", "a stop entry to the {} section"},
}};

/// Whether a line whose second character is `c` may be a control line.
constexpr bool may_start_control_word(unsigned char c) {
  for (const ControlWord& control : CONTROL_WORDS)
    if (static_cast<unsigned char>(control.word[1]) == c) return true;
  return false;
}

/// The control word that selects `id`.
constexpr const ControlWord& control_word_of(SectionId id) {
  for (const ControlWord& control : CONTROL_WORDS)
    if (control.selects == id) return control;
  return CONTROL_WORDS[0];  // every section has one; see the check below
}

/// The control word that adds a stop entry.
constexpr const ControlWord& stop_control_word() {
  for (const ControlWord& control : CONTROL_WORDS)
    if (!control.selects) return control;
  return CONTROL_WORDS[0];  // there is one; see the check below
}

namespace control_word_checks {
constexpr bool well_formed() {
  for (SectionId id : ALL_SECTIONS)
    if (control_word_of(id).selects != id) return false;
  if (stop_control_word().selects) return false;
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
