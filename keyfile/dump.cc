/*
 * Writes the contents of a key file back as source text, section by section in the order of
 * ALL_SECTIONS, each under its control word and a blank line apart. Entries take a line each, and
 * the helpers append to the same string, so the start of a line must be noted before its key is
 * written.
 */
#include "keyfile/dump.h"

#include <variant>

#include "vocabulary/actions.h"
#include "vocabulary/control_words.h"
#include "vocabulary/text_display.h"

namespace tarnkey {

namespace {

// Keys are padded to this column so that the actions line up.
constexpr std::size_t ACTION_COLUMN = 12;

}  // namespace

void pad_to_action_column(std::string& out, std::size_t line_start) {
  // By what a terminal shows: a character of several bytes takes one column,
  // a wide one two.
  const std::size_t width = text_columns(std::string_view(out).substr(line_start));
  // A key 5 columns wide gets 7 blanks; one of 12 or more still gets one, which keeps key and
  // action apart.
  out.append(width < ACTION_COLUMN ? ACTION_COLUMN - width : 1, ' ');
}

void append_action(std::string& out, SectionId id, const BindingEntry& binding) {
  // The code must be one that the section's table names, as the lookup's result is dereferenced
  // without a test.
  out += *find_action_name(section_of(id).actions, binding.action);
  if (binding.extra) {
    out += ' ';
    append_escaped(out, *binding.extra, Field::extra_text);
  }
}

std::string format_source(const KeyFileContents& contents) {
  std::string out;
  for (SectionId id : ALL_SECTIONS) {
    if (id != ALL_SECTIONS[0]) out += '\n';
    out += section_of(id).control_word;
    out += '\n';
    for (const Entry& entry : contents.section(id)) {
      if (std::holds_alternative<StopEntry>(entry)) {
        out += stop_control_word().word;
        out += '\n';
      } else if (const auto* variable = std::get_if<VariableEntry>(&entry)) {
        append_escaped(out, variable->name, Field::name);
        out += '=';
        append_escaped(out, variable->value, Field::value);
        out += '\n';
      } else {
        const auto& binding = std::get<BindingEntry>(entry);
        const std::size_t line_start = out.size();
        append_escaped(out, binding.key, Field::key);
        pad_to_action_column(out, line_start);
        append_action(out, id, binding);
        out += '\n';
      }
    }
  }
  return out;
}

}  // namespace tarnkey
