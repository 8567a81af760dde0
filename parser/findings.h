// What the parser finds wrong with a line, made into records
// (parser/diagnostic.h) and given to the state's sink. Each function says
// which message fits best and with which values and fixes; how a record
// looks to a reader is the formatters' (report/). None fails. A finding that
// comes after the current section has run out of room in the same line is
// not reported: the run ends with that line, as it always has.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parser/diagnostic.h"
#include "parser/messages.h"
#include "parser/parser_state.h"
#include "vocabulary/bytes.h"
#include "vocabulary/fields.h"

namespace tarnkey {

/// Gives the sink the record of `id` about `item` (bytes of the line `at`;
/// empty for a point in it), with its values and fixes, and counts an
/// error. `related` is a place that the finding points to besides (a
/// duplicate's earlier binding). Once the current section is full, only
/// the finding that says so is given.
[[gnu::cold, gnu::noinline]] void emit(ParserState& state, const LineAt& at, Message id, Bytes item,
                                       std::vector<Value> values, std::vector<Fix> fixes,
                                       const Place* related = nullptr,
                                       std::int64_t plain_repeats = 1);

/// Whether `id`'s text has a "{}" mark for each of `count` values.
template <Message id>
constexpr bool takes_values(std::size_t count) {
  return marks_in(message_row(id).detailed) == count;
}

/// emit, for a message known where it is flagged, about the line `at`:
/// the number of values must be the number of "{}" marks of its text.
template <Message id, typename... Values>
void flag_at(ParserState& state, const LineAt& at, Bytes item, std::vector<Fix> fixes,
             Values&&... values) {
  static_assert(takes_values<id>(sizeof...(Values)),
                "a finding must give each \"{}\" of its text a value");
  emit(state, at, id, item, {std::forward<Values>(values)...}, std::move(fixes));
}

/// flag_at, about the line being dispatched.
template <Message id, typename... Values>
void flag(ParserState& state, Bytes item, std::vector<Fix> fixes, Values&&... values) {
  flag_at<id>(state, state.current_line(), item, std::move(fixes), std::forward<Values>(values)...);
}

/// flag, for a message whose plain line is said `plain_repeats` times.
template <Message id, typename... Values>
void flag_repeated(ParserState& state, Bytes item, std::int64_t plain_repeats, Values&&... values) {
  static_assert(takes_values<id>(sizeof...(Values)),
                "a finding must give each \"{}\" of its text a value");
  emit(state, state.current_line(), id, item, {std::forward<Values>(values)...}, {}, nullptr,
       plain_repeats);
}

/// A fix that replaces `item`, bytes of the line `at`, with `text`.
Fix replacing(const LineAt& at, Bytes item, std::string_view text);
/// replacing, in the line being dispatched.
inline Fix replacing(const ParserState& state, Bytes item, std::string_view text) {
  return replacing(state.current_line(), item, text);
}

/// A key longer than MAX_KEY_CHARS characters; `key` is as written.
[[gnu::cold, gnu::noinline]] void flag_long_key(ParserState& state, Bytes key, int bytes);

/// A binding line with nothing after its key; `end` is where the line ends.
[[gnu::cold, gnu::noinline]] void flag_missing_action(ParserState& state, Bytes key,
                                                      const unsigned char* end);

/// An action word in no row of the current section's list. `rest` is what
/// follows the word on the line, up to the comment.
[[gnu::cold, gnu::noinline]] void flag_unknown_action(ParserState& state, Bytes word, Bytes rest);

/// A variable line without "=" after its name; `found` is what stands
/// there instead, up to the comment (empty at the end of the line).
[[gnu::cold, gnu::noinline]] void flag_missing_equals(ParserState& state, Bytes name, Bytes found);

/// A character whose value is 0, written as `written`; `whole` where it
/// is all of its key or name, which its removal would leave empty: then
/// no fix is offered, for none would compile.
[[gnu::cold, gnu::noinline]] void flag_null_character(ParserState& state, Bytes written,
                                                      Field field, bool whole);

/// The current section, which ran out of room with the current line's
/// entry: reports which, and how much room the entry needed beyond the
/// `fill_before` bytes that the section held before it. Returns
/// Flow::section_full.
[[gnu::cold, gnu::noinline]] Flow flag_section_full(ParserState& state, std::size_t fill_before);

/// The end of an entry that began when the current section held
/// `fill_before` bytes: the one place where a full section is found.
inline Flow end_entry(ParserState& state, const SectionTable& section, std::size_t fill_before) {
  if (section.full()) [[unlikely]]
    return flag_section_full(state, fill_before);
  return Flow::go_on;
}

/// `word` with A to Z made lower-case; other bytes stay as they are.
std::string lower_case(std::string_view word);

/// The edit distance between two words, with a swap of two neighbours
/// counting as one edit: "quti" is one edit from "quit".
std::size_t edit_distance(std::string_view a, std::string_view b);

}  // namespace tarnkey
