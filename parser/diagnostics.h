// Every message the parser gives, in one place. A plain run reports errors
// as "line N: text", with the texts of MESSAGES, which scripts and editors
// may parse. A detailed run reports errors and warnings as
//   FILE:LINE:COLUMN: error: what is wrong and what to do
//   the source line
//   a caret line that marks the item
// and counts one error for each such message. None of these functions
// fails; each writes to the state's sink.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/cursor.h"
#include "parser/parser_state.h"

namespace tarnkey {

enum class Severity : unsigned char { error, warning };

enum class Message : unsigned char {
  // Errors; each has the plain text that a plain run prints.
  command_too_long,
  missing_action,
  unknown_action,
  missing_equals,
  null_character,
  too_many_commands,
  // Warnings: a detailed run only. They never change the status.
  inexact_control_line,
  control_word_in_comment,
  caret_question,
  backslash_b,
  stored_blanks,
  duplicate_key,
  carriage_returns_only,
};

struct MessageRow {
  Message id;
  Severity severity;
  std::string_view plain;  // empty for warnings
};

inline constexpr std::array<MessageRow, 13> MESSAGES{{
    {Message::command_too_long, Severity::error, "command too long"},
    {Message::missing_action, Severity::error, "missing action"},
    {Message::unknown_action, Severity::error, "unknown action"},
    {Message::missing_equals, Severity::error, "missing ="},
    {Message::null_character, Severity::error, "null character"},
    {Message::too_many_commands, Severity::error, "too many commands"},
    {Message::inexact_control_line, Severity::warning, ""},
    {Message::control_word_in_comment, Severity::warning, ""},
    {Message::caret_question, Severity::warning, ""},
    {Message::backslash_b, Severity::warning, ""},
    {Message::stored_blanks, Severity::warning, ""},
    {Message::duplicate_key, Severity::warning, ""},
    {Message::carriage_returns_only, Severity::warning, ""},
}};

constexpr const MessageRow& message_row(Message id) {
  return MESSAGES[static_cast<std::size_t>(id)];
}

/// What a detailed run needs besides the parser's state. The caller owns
/// it and points ParserState::detail at it.
struct DetailedReport {
  explicit DetailedReport(std::string_view file_name) : file(file_name) {}

  std::string_view file;  // the source's name as given; "<stdin>" for "-"
  std::int64_t warnings = 0;

  // Set by dispatch_line for each line: the line, and how many bytes its
  // section held before it.
  Bytes line;
  std::size_t fill_before = 0;

  struct BoundKey {
    SectionId section;
    std::string key;  // the key's bytes as compiled
    std::int64_t line;
  };
  std::vector<BoundKey> keys;  // every key bound so far, for duplicates
};

/// "line N: TEXT" with the plain text of `id`, as report_line_error writes.
[[gnu::cold, gnu::noinline]] void report_plain(ParserState& state, Message id);

/// A key longer than MAX_KEY_CHARS characters; `key` is as written.
/// Plain: one "command too long" for each character past the sixteenth.
[[gnu::cold, gnu::noinline]] void report_long_key(ParserState& state, Bytes key, int characters);

/// A binding line with nothing after its key; `end` is where the line ends.
[[gnu::cold, gnu::noinline]] void report_missing_action(ParserState& state, Bytes key,
                                                        const unsigned char* end);

/// An action word in no row of the current section's list. `rest` is what
/// follows the word on the line, up to the comment.
[[gnu::cold, gnu::noinline]] void report_unknown_action(ParserState& state, Bytes word, Bytes rest);

/// A variable line without "=" after its name; `found` is what stands
/// there instead, up to the comment (empty at the end of the line).
[[gnu::cold, gnu::noinline]] void report_missing_equals(ParserState& state, Bytes name,
                                                        Bytes found);

/// A character whose value is 0, written as `written`.
[[gnu::cold, gnu::noinline]] void report_null_character(ParserState& state, Bytes written,
                                                        Field field);

/// A detailed message about `item`, bytes of the current line (or a point
/// in it, when empty). Counts an error or a warning.
[[gnu::cold, gnu::noinline]] void report_detailed(ParserState& state, Severity severity, Bytes item,
                                                  std::string_view text);

/// `bytes` as a message quotes them: shown safely, and cut after 60 bytes.
std::string quoted(Bytes bytes);

/// Appends `value` in decimal.
void append_number(std::string& out, std::int64_t value);

/// `word` with A to Z made lower-case; other bytes stay as they are.
std::string lower_case(std::string_view word);

/// The closing line of a detailed run: "FILE: 1 error, 2 warnings; " and
/// then "no key file written" or "key file written to NAME".
std::string closing_line(std::string_view file, std::int64_t errors, std::int64_t warnings,
                         std::optional<std::string_view> written_to);

}  // namespace tarnkey
