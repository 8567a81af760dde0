// Every finding the parser reports, in two tables. A problem is what is
// wrong, with a stable name (for editors and scripts) and, for an error,
// the text of a plain run ("line N: TEXT"), which scripts and editors may
// parse; a message is one way of saying it in a detailed run, with "{}"
// marks for its values, filled in order. Several messages may tell of one
// problem. The records that carry them are in parser/diagnostic.h; the
// programs' own messages are in driver/messages.h.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tarnkey {

// A message carries no severity of its own: it takes that of its problem, through severity_of().
// The severity also decides whether a row of PROBLEMS has a plain text, which well_formed()
// enforces.
enum class Severity : unsigned char { error, warning };

// The value of each enumerator is the index of its row in PROBLEMS, so a new one needs its row at
// the same position. The first six, long_key to section_full, have error rows and the others
// warning rows. Inserting one in the middle shifts the values after it, so what stays the same for
// other programs is the name in the row, not the number.
enum class Problem : unsigned char {
  long_key,
  missing_action,
  unknown_action,
  missing_equals,
  null_character,
  section_full,
  // The reverse of comment_like_control_line: by its message, this line does act as a control line
  // although it is not written exactly as one, whereas the other looks like a control line and is
  // only a comment.
  inexact_control_line,
  comment_like_control_line,
  caret_question,
  backslash_b,
  // Six messages tell of this problem. One of them, misleading_octal, is about a sequence that is
  // an escape, but a shorter one than it appears to be.
  no_escape,
  stored_blanks,
  duplicate_key,
  carriage_returns_only,
  after_stop,
  byte_order_mark,
  looks_like_utf16,
  invisible_character,
  // Covers Message::quoted_key too: quotes around a key count as notation from elsewhere, while
  // quotes around a variable's value are a problem of their own, quoted_value.
  other_notation,
  quoted_value,
  converted_source,
  comment_in_text,
};

struct ProblemRow {
  // Repeats the row's own index. The lookup in problem_row() does not read it; well_formed()
  // compares it with the row's position, so that a misplaced row stops the build.
  Problem id;
  Severity severity;
  std::string_view name;   // stable, for editors and scripts
  std::string_view plain;  // "line N: " and this; empty for a warning
};

// The size of the array is deduced from the rows, so a list with one left out would still be a
// valid array; the comparisons in well_formed() are what reject it. A name in these rows is
// matched by scripts, so it has to stay as it is even where its enumerator is renamed.
inline constexpr std::array PROBLEMS{
    ProblemRow{Problem::long_key, Severity::error, "long-key", "command too long"},
    ProblemRow{Problem::missing_action, Severity::error, "missing-action", "missing action"},
    ProblemRow{Problem::unknown_action, Severity::error, "unknown-action", "unknown action"},
    ProblemRow{Problem::missing_equals, Severity::error, "missing-equals", "missing ="},
    ProblemRow{Problem::null_character, Severity::error, "null-character", "null character"},
    ProblemRow{Problem::section_full, Severity::error, "section-full", "too many commands"},
    ProblemRow{Problem::inexact_control_line, Severity::warning, "inexact-control-line", ""},
    ProblemRow{Problem::comment_like_control_line, Severity::warning, "comment-like-control-line",
               ""},
    ProblemRow{Problem::caret_question, Severity::warning, "caret-question", ""},
    ProblemRow{Problem::backslash_b, Severity::warning, "backslash-b", ""},
    ProblemRow{Problem::no_escape, Severity::warning, "no-escape", ""},
    ProblemRow{Problem::stored_blanks, Severity::warning, "stored-blanks", ""},
    ProblemRow{Problem::duplicate_key, Severity::warning, "duplicate-key", ""},
    ProblemRow{Problem::carriage_returns_only, Severity::warning, "carriage-returns-only", ""},
    ProblemRow{Problem::after_stop, Severity::warning, "after-stop", ""},
    ProblemRow{Problem::byte_order_mark, Severity::warning, "byte-order-mark", ""},
    ProblemRow{Problem::looks_like_utf16, Severity::warning, "looks-like-utf16", ""},
    ProblemRow{Problem::invisible_character, Severity::warning, "invisible-character", ""},
    ProblemRow{Problem::other_notation, Severity::warning, "other-notation", ""},
    ProblemRow{Problem::quoted_value, Severity::warning, "quoted-value", ""},
    ProblemRow{Problem::converted_source, Severity::warning, "converted-source", ""},
    ProblemRow{Problem::comment_in_text, Severity::warning, "comment-in-text", ""},
};

// Finds the row by position, with neither a search nor a bounds check: Problem::null_character has
// the value 4 and gives PROBLEMS[4]. So `id` must be one of the enumerators, not a number cast to
// the type. The reference stays valid for the whole run, as the table is static.
constexpr const ProblemRow& problem_row(Problem id) {
  return PROBLEMS[static_cast<std::size_t>(id)];
}

// The value is the index of the row in MESSAGES, as with Problem. Messages of one problem need not
// be neighbours: long_key is 0 and long_key_of_characters is 29, and only the `problem` field of
// their rows ties both to Problem::long_key.
enum class Message : unsigned char {
  long_key,
  missing_action,
  missing_action_variable_line,
  unknown_action_of_other_section,
  unknown_action_misspelt,
  unknown_action_in_upper_case,
  unknown_action_blank_in_key,
  // Of the five messages for an unknown action, the one that proposes no particular remedy and
  // points to the manual instead.
  unknown_action_unlisted,
  missing_equals_at_end,
  missing_equals_before,
  name_left_out,
  raw_null,
  escaped_null,
  // Takes five values, among them the bytes that the line needs. That number can be known because
  // SectionTable::append() goes on counting past the capacity while it stores nothing there.
  section_full,
  inexact_control_line,
  indented_control_word,
  blank_after_hash,
  control_word_in_other_case,
  // Has no marks, so it takes no values. The two characters it compares, "?" (0x3F) and "_"
  // (0x5F), share their low five bits, 0x1F, which is the byte that the message names for both.
  caret_question,
  backslash_b,
  no_escape,
  no_escape_of_a_byte,
  no_escape_of_a_character,
  no_escape_of_null,
  short_control_word,
  // Separate from stored_blanks for more than its grammar: this text has one mark and the other
  // has two, the second for the number of blanks, so the two cannot be swapped without changing
  // the values.
  stored_blank,
  stored_blanks,
  duplicate_key,
  carriage_returns_only,
  // Has three marks where long_key has two, the added one for the number of characters. That
  // differs from the number of bytes where a character takes several in UTF-8: a key of 10 euro
  // signs is 30 bytes.
  long_key_of_characters,
  missing_equals_after_export,
  missing_equals_blank_in_name,
  near_miss_control_word,
  no_escape_of_capital_e,
  misleading_octal,
  after_stop,
  byte_order_mark,
  looks_like_utf16,
  invisible_character,
  other_notation,
  quoted_value,
  converted_source,
  comment_in_text,
  quoted_key,
};

struct MessageRow {
  Message id;
  Problem problem;
  // The marks have neither names nor numbers, so their order is an agreement with the code that
  // supplies the values: a rewording that moves one mark past another needs the values reordered
  // too. In duplicate_key the first is the key and the second the line number. A value that the
  // text shows twice needs two marks.
  std::string_view detailed;  // "{}" marks the values, in order
};

// Adjacent literals are joined into one text, so the blank between two words at a seam must stand
// in one of the pieces. A backslash meant for the reader is doubled here: '\\177' in the source is
// shown as '\177'.
inline constexpr std::array MESSAGES{
    MessageRow{Message::long_key, Problem::long_key,
               "key of {} bytes; only the first {} are kept: shorten it"},
    MessageRow{Message::missing_action, Problem::missing_action,
               "missing action: the line ends after the key {}; a binding is KEY ACTION [TEXT], "
               "such as {}"},
    MessageRow{Message::missing_action_variable_line, Problem::missing_action,
               "missing action: {} is a variable line, NAME=value, which belongs after a \"{}\" "
               "line"},
    MessageRow{Message::unknown_action_of_other_section, Problem::unknown_action,
               "unknown action {} in the {} section; {} is a {} action: put this binding after a "
               "\"{}\" line"},
    MessageRow{Message::unknown_action_misspelt, Problem::unknown_action,
               "unknown action {} in the {} section; did you mean {}?"},
    MessageRow{Message::unknown_action_in_upper_case, Problem::unknown_action,
               "unknown action {} in the {} section; did you mean {}? Action names are "
               "lower-case."},
    MessageRow{Message::unknown_action_blank_in_key, Problem::unknown_action,
               "unknown action {} in the {} section; a key ends at its first blank, and {} after "
               "this word is an action: write a blank in a key as '\\ ', a tab as '\\t'"},
    MessageRow{Message::unknown_action_unlisted, Problem::unknown_action,
               "unknown action {} in the {} section; tarnkey(5) lists the actions of each "
               "section"},
    MessageRow{Message::missing_equals_at_end, Problem::missing_equals,
               "missing \"=\" after the name {}: the line ends there; a variable line is "
               "NAME=value, such as {}"},
    MessageRow{Message::missing_equals_before, Problem::missing_equals,
               "missing \"=\" after the name {}: found {}; a variable line is NAME=value, such as "
               "{}"},
    MessageRow{Message::name_left_out, Problem::missing_equals,
               "the name is left out: the line starts with \"=\", which is taken as the name {}; "
               "a variable line is NAME=value, such as {}"},
    MessageRow{Message::raw_null, Problem::null_character,
               "null character: a raw 0x00 byte in the {}, which the key file cannot hold: remove "
               "it"},
    MessageRow{Message::escaped_null, Problem::null_character,
               "null character: the {} {} in the {} gives 0x00, which the key file cannot hold: "
               "remove it"},
    MessageRow{Message::section_full, Problem::section_full,
               "the {} section is full: a section holds at most {} bytes, {} are taken, and this "
               "line needs {}; remove {} from this section"},
    MessageRow{Message::inexact_control_line, Problem::inexact_control_line,
               "{} is read as the control line \"{}\" and {}; write \"{}\" alone, or put a blank "
               "after the \"#\" to make the line a comment"},
    MessageRow{Message::indented_control_word, Problem::comment_like_control_line,
               "{} is only a comment: a control line starts in the first column; write \"{}\" to "
               "{}"},
    MessageRow{Message::blank_after_hash, Problem::comment_like_control_line,
               "{} is only a comment: a control line has no blank after the \"#\"; write \"{}\" "
               "to {}"},
    MessageRow{Message::control_word_in_other_case, Problem::comment_like_control_line,
               "{} is only a comment: control words are lower-case; write \"{}\" to {}"},
    MessageRow{Message::caret_question, Problem::caret_question,
               "'^?' gives 0x1F, the same as '^_', not DEL (0x7F); write DEL as '\\177'"},
    MessageRow{Message::backslash_b, Problem::backslash_b,
               "'\\b' gives a carriage return (0x0D), the same as '\\r', not a backspace (0x08); "
               "write a backspace as '^H' or '\\010'"},
    MessageRow{Message::no_escape, Problem::no_escape,
               "{} is no escape: it gives {}; write {} alone, or see tarnkey(5) for the escapes"},
    MessageRow{Message::no_escape_of_a_byte, Problem::no_escape,
               "{} is no escape: it gives {}; write {} as {}"},
    MessageRow{Message::no_escape_of_a_character, Problem::no_escape,
               "{} is no escape: it gives {}; write {} as the character itself, or as its UTF-8 "
               "bytes {}"},
    MessageRow{Message::no_escape_of_null, Problem::no_escape,
               "{} is no escape: it gives {}; the null character that it seems to mean cannot "
               "be held in a key file"},
    MessageRow{Message::short_control_word, Problem::comment_like_control_line,
               "{} is only a comment, too short for the control word \"{}\"; write \"{}\" to "
               "{}"},
    MessageRow{Message::stored_blank, Problem::stored_blanks,
               "the {} ends in a blank, which is stored in the key file; remove it, or write it "
               "as '\\ ' (a tab as '\\t') to keep it"},
    MessageRow{Message::stored_blanks, Problem::stored_blanks,
               "the {} ends in {} blanks, which are stored in the key file; remove them, or write "
               "each as '\\ ' (a tab as '\\t') to keep them"},
    MessageRow{Message::duplicate_key, Problem::duplicate_key,
               "the key {} is already bound on line {} of this section, and that first binding "
               "is the one that takes effect; remove one of the two"},
    MessageRow{Message::carriage_returns_only, Problem::carriage_returns_only,
               "the source has carriage returns but no line feed, so all of it is read as one "
               "line; convert its line ends to LF or CRLF"},
    MessageRow{Message::long_key_of_characters, Problem::long_key,
               "key of {} bytes, {} characters; only the first {} bytes are kept: shorten it"},
    MessageRow{Message::missing_equals_after_export, Problem::missing_equals,
               "missing \"=\" after the name {}: a variable line has no \"{}\"; write {}"},
    MessageRow{Message::missing_equals_blank_in_name, Problem::missing_equals,
               "missing \"=\" after the name {}: a name ends at its first blank, and {} follows "
               "it; write a blank in a name as '\\ ' (a tab as '\\t'), as in {}"},
    MessageRow{Message::near_miss_control_word, Problem::comment_like_control_line,
               "{} is only a comment; did you mean the control word \"{}\"? Write \"{}\" to {}"},
    MessageRow{Message::no_escape_of_capital_e, Problem::no_escape,
               "{} is no escape: it gives {}; ESC is written '\\e', with a lower-case e"},
    MessageRow{Message::misleading_octal, Problem::no_escape,
               "{} is an octal escape, which gives {}, and {} after it is not part of it; a "
               "byte is written as '\\' and three octal digits, and ESC as '\\e' or '\\033'"},
    MessageRow{Message::after_stop, Problem::after_stop,
               "this binding comes after the stop entry on line {} of the {} section, where the "
               "pager stops looking for a key, so it never takes effect; move it above that "
               "line"},
    MessageRow{Message::byte_order_mark, Problem::byte_order_mark,
               "the source starts with a UTF-8 byte-order mark, which tarnkey skips; other "
               "programs that read the file may not: save it without the mark"},
    MessageRow{Message::looks_like_utf16, Problem::looks_like_utf16,
               "the source has a null byte beside each character, as UTF-16 text has, and "
               "tarnkey reads UTF-8: save the file as UTF-8"},
    MessageRow{Message::invisible_character, Problem::invisible_character,
               "the {} holds {} ({}), which a terminal shows as nothing or as a plain blank, and "
               "the key file gets its bytes; remove it unless it is meant"},
    MessageRow{Message::other_notation, Problem::other_notation,
               "{} is {} in the notation of other programs, but tarnkey reads it as the "
               "characters themselves; write {} instead (tarnkey-dump -k shows what a key "
               "sends)"},
    MessageRow{Message::quoted_value, Problem::quoted_value,
               "the value keeps its quotes {}: the pager gets them as part of it; write the "
               "value without them"},
    MessageRow{Message::converted_source, Problem::converted_source,
               "the source is UTF-16 text with a byte-order mark, which tarnkey reads as the "
               "UTF-8 text that it converts to; save the file as UTF-8"},
    MessageRow{Message::comment_in_text, Problem::comment_in_text,
               "this \"#\" starts a comment, so the {} ends here and the rest of the line is "
               "left out; write it as '\\#' to keep it in the {}"},
    MessageRow{Message::quoted_key, Problem::other_notation,
               "the key {} keeps its quotes: tarnkey reads every character of a key as it "
               "stands, quotes too; write {} instead"},
};

// Indexes by value just as problem_row() does, with the same demand on `id`. From the row,
// `problem` leads on to the stable name and the plain text.
constexpr const MessageRow& message_row(Message id) {
  return MESSAGES[static_cast<std::size_t>(id)];
}

// Goes through both tables: Message::escaped_null gives Problem::null_character, whose row says
// error, while Message::quoted_key gives Problem::other_notation, whose row says warning. Changing
// the severity of a problem therefore changes it for all its messages at once.
constexpr Severity severity_of(Message id) { return problem_row(message_row(id).problem).severity; }

/// The number of "{}" marks in `text`.
constexpr std::size_t marks_in(std::string_view text) {
  std::size_t marks = 0;
  // Each search resumes two characters on, just after the mark found, so neighbouring marks count
  // separately: "{}{}" is found at 0 and at 2 and gives 2. Where a text ends in a mark, the search
  // starts at the very end and finds nothing, which ends the loop.
  for (std::size_t at = text.find("{}"); at != std::string_view::npos; at = text.find("{}", at + 2))
    ++marks;
  return marks;
}

namespace message_checks {
// Row N is problem N, or message N; errors have a plain text and warnings
// none; every message has a text.
constexpr bool well_formed() {
  // Evaluated by the static_assert below, so it costs nothing at run time. The two row lookups
  // rely on what it establishes, that position and id agree.
  for (std::size_t i = 0; i < PROBLEMS.size(); ++i) {
    const ProblemRow& row = PROBLEMS[i];
    if (static_cast<std::size_t>(row.id) != i || row.name.empty()) return false;
    // Rejects the row when both sides are equal: an error with an empty plain text (true, true) or
    // a warning with some text (false, false).
    if ((row.severity == Severity::error) == row.plain.empty()) return false;
  }
  for (std::size_t i = 0; i < MESSAGES.size(); ++i)
    if (static_cast<std::size_t>(MESSAGES[i].id) != i || MESSAGES[i].detailed.empty()) return false;
  // Catches rows missing at the end, which the loops cannot see because they stop at the size of
  // the table. For PROBLEMS, comment_in_text has the value 21, so 22 rows are expected. Both
  // expressions name the last enumerator, so one added after it must take its place here.
  return PROBLEMS.size() == static_cast<std::size_t>(Problem::comment_in_text) + 1 &&
         MESSAGES.size() == static_cast<std::size_t>(Message::quoted_key) + 1;
}
// A table out of step with its enum would give a finding the name or text of another, so this
// stops the build instead.
static_assert(well_formed(),
              "PROBLEMS and MESSAGES must hold every row once, in the order of their enum");
}  // namespace message_checks

}  // namespace tarnkey
