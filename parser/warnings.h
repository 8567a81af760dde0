// The warnings: lines that compile, but perhaps not to what their writer
// meant. Warnings never change the status or stop the key file from being
// written. Each function looks at the current line and reports what it
// finds; none fails. Only call them when state.look_for_warnings is set,
// but for give_line, which feeds an editor.
#pragma once

#include <cstdint>

#include "parser/findings.h"
#include "parser/parser_state.h"
#include "vocabulary/bytes.h"
#include "vocabulary/control_words.h"
#include "vocabulary/fields.h"

namespace tarnkey {

/// A line that was read as the control line `control` but is not exactly
/// its word, optionally followed by blanks or a comment ("#end of
/// bindings").
[[gnu::cold, gnu::noinline]] void check_control_line(ParserState& state, Bytes line,
                                                     const ControlWord& control);

/// A comment line that is a control word in another case, after a blank or
/// indented ("#Command", "# env"), and so selects nothing.
[[gnu::cold, gnu::noinline]] void check_comment_line(ParserState& state, Bytes line);

/// The fields of the entry that a binding or variable line appended, as
/// written in the line.
struct EntryShape {
  Field key_field;          // Field::key or Field::name
  std::size_t fill_before;  // the bytes its section held before the entry
  EntryPlaces<Bytes> places;
  bool bound = false;      // a binding's key got a known action
  bool erroneous = false;  // the line had an error
};

/// "^?" and "\b", which give other characters than they seem to; blanks
/// stored at the end of an extra text or a value; a key bound to an action
/// twice in one section; a binding after a stop entry; invisible
/// characters in a key or a name; keys in other programs' notations; a
/// value in quotes.
[[gnu::cold, gnu::noinline]] void check_entry(ParserState& state, const EntryShape& entry);

/// The record of the entry line that `entry` describes, for the state's
/// line sink, which must be set.
[[gnu::cold, gnu::noinline]] void give_line(ParserState& state, const EntryShape& entry);

/// Remembers the stop entry of the current line, for the bindings after it.
void note_stop_entry(ParserState& state);

/// Runs `parse`, which compiles one entry into `section` and, given an
/// EntryShape, says where its fields are; where warnings are looked for,
/// then looks at what it appended with check_entry, and where an editor
/// reads along, gives it the line. Ends the entry: a full section is
/// reported, and returned, as end_entry does.
template <typename Parse>
inline Flow parse_and_check(ParserState& state, SectionTable& section, Field key_field,
                            Parse parse) {
  const std::size_t fill_before = section.size();
  if (!state.reads_closely()) [[likely]] {
    parse(nullptr);
  } else {
    EntryShape shape{key_field, fill_before, {}};
    const std::int64_t errors = state.error_count;
    parse(&shape);
    shape.erroneous = state.error_count != errors;
    if (!section.full()) {
      if (state.line_sink != nullptr) give_line(state, shape);
      if (state.look_for_warnings) check_entry(state, shape);
    }
  }
  return end_entry(state, section, fill_before);
}

/// A source with carriage returns but no line feed, which is one long line.
/// `source` is the whole source, about to be compiled as line 1.
[[gnu::cold, gnu::noinline]] void check_line_ends(ParserState& state, Bytes source);

/// A source that was UTF-16 with a byte-order mark, and is read converted
/// to UTF-8: said of line 1, before it is compiled.
[[gnu::cold, gnu::noinline]] void flag_converted_source(ParserState& state);

/// The start of a source, `text`, before its first line is compiled: a
/// UTF-8 byte-order mark, or the null bytes of UTF-16 text.
[[gnu::cold, gnu::noinline]] void check_source_start(ParserState& state, Bytes text);

}  // namespace tarnkey
