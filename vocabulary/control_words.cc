/*
 * Words the effect of a control line for messages and the editor; the description is the effect in
 * its "selects" or "adds" form, with a clause more for a stop entry.
 */
#include "vocabulary/control_words.h"

namespace tarnkey {

std::string control_word_effect(const ControlWord& control, SectionId current, bool infinitive) {
  std::string effect(control.selects ? "select" : "add");
  if (!infinitive) effect += 's';
  effect += control.selects ? " the " : " a stop entry to the ";
  // `current` counts only for a stop entry, which selects no section.
  effect += section_of(control.selects.value_or(current)).name;
  effect += " section";
  return effect;
}

std::string control_word_description(const ControlWord& control, SectionId current) {
  std::string description = control_word_effect(control, current);
  // What a stop entry means to the pager.
  if (!control.selects) description += ": the pager's own bindings of the section end there";
  return description;
}

}  // namespace tarnkey
