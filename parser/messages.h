// Every message the parser gives, in one table, a row per message: its
// severity, the text of a plain run ("line N: TEXT"), which scripts and
// editors may parse, and the text of a detailed run, whose "{}" marks are
// filled in order by the function that reports it (parser/diagnostics.h).
// Several detailed texts may share one plain text. Warnings come only in
// detailed runs. The programs' own messages are in driver/messages.h.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tarnkey {

enum class Severity : unsigned char { error, warning };

enum class Message : unsigned char {
  long_key,
  missing_action,
  missing_action_variable_line,
  unknown_action_of_other_section,
  unknown_action_misspelt,
  unknown_action_in_upper_case,
  unknown_action_blank_in_key,
  unknown_action_unlisted,
  missing_equals_at_end,
  missing_equals_before,
  name_left_out,
  raw_null,
  escaped_null,
  section_full,
  inexact_control_line,
  indented_control_word,
  blank_after_hash,
  control_word_in_other_case,
  caret_question,
  backslash_b,
  no_escape,
  no_escape_of_a_byte,
  no_escape_of_a_character,
  no_escape_of_null,
  short_control_word,
  stored_blank,
  stored_blanks,
  duplicate_key,
  carriage_returns_only,
};

struct MessageRow {
  Message id;
  Severity severity;
  std::string_view plain;     // empty for a warning
  std::string_view detailed;  // "{}" marks the values, in order
};

inline constexpr std::array MESSAGES{
    MessageRow{Message::long_key, Severity::error, "command too long",
               "key of {} characters; only the first {} are kept: shorten it"},
    MessageRow{Message::missing_action, Severity::error, "missing action",
               "missing action: the line ends after the key {}; a binding is KEY ACTION [TEXT], "
               "such as {}"},
    MessageRow{Message::missing_action_variable_line, Severity::error, "missing action",
               "missing action: {} is a variable line, NAME=value, which belongs after a \"{}\" "
               "line"},
    MessageRow{Message::unknown_action_of_other_section, Severity::error, "unknown action",
               "unknown action {} in the {} section; {} is a {} action: put this binding after a "
               "\"{}\" line"},
    MessageRow{Message::unknown_action_misspelt, Severity::error, "unknown action",
               "unknown action {} in the {} section; did you mean {}?"},
    MessageRow{Message::unknown_action_in_upper_case, Severity::error, "unknown action",
               "unknown action {} in the {} section; did you mean {}? Action names are "
               "lower-case."},
    MessageRow{Message::unknown_action_blank_in_key, Severity::error, "unknown action",
               "unknown action {} in the {} section; a key ends at its first blank, and {} after "
               "this word is an action: write a blank in a key as '\\ '"},
    MessageRow{Message::unknown_action_unlisted, Severity::error, "unknown action",
               "unknown action {} in the {} section; tarnkey(5) lists the actions of each "
               "section"},
    MessageRow{Message::missing_equals_at_end, Severity::error, "missing =",
               "missing \"=\" after the name {}: the line ends there; a variable line is "
               "NAME=value, such as {}"},
    MessageRow{Message::missing_equals_before, Severity::error, "missing =",
               "missing \"=\" after the name {}: found {}; a variable line is NAME=value, such as "
               "{}"},
    MessageRow{Message::name_left_out, Severity::error, "missing =",
               "the name is left out: the line starts with \"=\", which is taken as the name {}; "
               "a variable line is NAME=value, such as {}"},
    MessageRow{Message::raw_null, Severity::error, "null character",
               "null character: a raw 0x00 byte in the {}, which the key file cannot hold: remove "
               "it"},
    MessageRow{Message::escaped_null, Severity::error, "null character",
               "null character: the {} {} in the {} gives 0x00, which the key file cannot hold: "
               "remove it"},
    MessageRow{Message::section_full, Severity::error, "too many commands",
               "the {} section is full: a section holds at most {} bytes, {} are taken, and this "
               "line needs {}; remove {} from this section"},
    MessageRow{Message::inexact_control_line, Severity::warning, "",
               "{} is read as the control line \"{}\" and {}; write \"{}\" alone, or put a blank "
               "after the \"#\" to make the line a comment"},
    MessageRow{Message::indented_control_word, Severity::warning, "",
               "{} is only a comment: a control line starts in the first column; write \"{}\" to "
               "{}"},
    MessageRow{Message::blank_after_hash, Severity::warning, "",
               "{} is only a comment: a control line has no blank after the \"#\"; write \"{}\" "
               "to {}"},
    MessageRow{Message::control_word_in_other_case, Severity::warning, "",
               "{} is only a comment: control words are lower-case; write \"{}\" to {}"},
    MessageRow{Message::caret_question, Severity::warning, "",
               "'^?' gives 0x1F, the same as '^_', not DEL (0x7F); write DEL as '\\177'"},
    MessageRow{Message::backslash_b, Severity::warning, "",
               "'\\b' gives a carriage return (0x0D), the same as '\\r', not a backspace (0x08); "
               "write a backspace as '^H' or '\\010'"},
    MessageRow{Message::no_escape, Severity::warning, "",
               "{} is no escape: it gives {}; write {} alone, or see tarnkey(5) for the escapes"},
    MessageRow{Message::no_escape_of_a_byte, Severity::warning, "",
               "{} is no escape: it gives {}; write {} as {}"},
    MessageRow{Message::no_escape_of_a_character, Severity::warning, "",
               "{} is no escape: it gives {}; write {} as the character itself, or as its UTF-8 "
               "bytes {}"},
    MessageRow{Message::no_escape_of_null, Severity::warning, "",
               "{} is no escape: it gives {}; the null character that it seems to mean cannot "
               "be held in a key file"},
    MessageRow{Message::short_control_word, Severity::warning, "",
               "{} is only a comment, too short for the control word \"{}\"; write \"{}\" to "
               "{}"},
    MessageRow{Message::stored_blank, Severity::warning, "",
               "the {} ends in a blank, which is stored in the key file; remove it, or write it "
               "as '\\ ' to keep it"},
    MessageRow{Message::stored_blanks, Severity::warning, "",
               "the {} ends in {} blanks, which are stored in the key file; remove them, or write "
               "each as '\\ ' to keep them"},
    MessageRow{Message::duplicate_key, Severity::warning, "",
               "the key {} is already bound on line {} of this section; only one of the two "
               "bindings can take effect"},
    MessageRow{Message::carriage_returns_only, Severity::warning, "",
               "the source has carriage returns but no line feed, so all of it is read as one "
               "line; convert its line ends to LF or CRLF"},
};

constexpr const MessageRow& message_row(Message id) {
  return MESSAGES[static_cast<std::size_t>(id)];
}

namespace message_checks {
// Row N is message N; errors have a plain text and warnings none.
constexpr bool well_formed() {
  for (std::size_t i = 0; i < MESSAGES.size(); ++i) {
    const MessageRow& row = MESSAGES[i];
    if (static_cast<std::size_t>(row.id) != i || row.detailed.empty()) return false;
    if ((row.severity == Severity::error) == row.plain.empty()) return false;
  }
  return MESSAGES.size() == static_cast<std::size_t>(Message::carriage_returns_only) + 1;
}
static_assert(well_formed(), "MESSAGES must hold every message once, in the order of Message");
}  // namespace message_checks

}  // namespace tarnkey
