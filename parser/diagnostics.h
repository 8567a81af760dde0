// Reporting the parser's messages (parser/messages.h). A plain run reports
// each error as "line N: TEXT". A detailed run reports errors and warnings
// as
//   FILE:LINE:COLUMN: error: what is wrong and what to do
//   the source line
//   a caret line that marks the item
// and counts one error for each such message. None of these functions
// fails; each writes to the state's sink and counts what it reports.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/messages.h"
#include "parser/parser_state.h"
#include "vocabulary/bytes.h"
#include "vocabulary/fields.h"

namespace tarnkey {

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

/// "line N: TEXT" with the plain text of `id`, an error, as
/// report_line_error writes it.
[[gnu::cold, gnu::noinline]] void report_plain(ParserState& state, Message id);

/// The detailed message `id` about `item`, bytes of the current line (or a
/// point in it, when empty), with `values` in the marks of its text. Counts
/// an error or a warning. Only call it when state.detail is set.
[[gnu::cold, gnu::noinline]] void report_detailed(ParserState& state, Message id, Bytes item,
                                                  std::initializer_list<std::string_view> values);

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

/// `bytes` as a message quotes them: shown safely, and cut after 60 bytes.
std::string quoted(Bytes bytes);

/// `word` with A to Z made lower-case; other bytes stay as they are.
std::string lower_case(std::string_view word);

/// The closing line of a detailed run: "FILE: 1 error, 2 warnings; " and
/// then "no key file written" or "key file written to NAME".
std::string closing_line(std::string_view file, std::int64_t errors, std::int64_t warnings,
                         std::optional<std::string_view> written_to);

}  // namespace tarnkey
