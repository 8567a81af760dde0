// The warnings: lines that compile, but perhaps not to what their writer
// meant. Warnings never change the status or stop the key file from being
// written. Each function looks at the current line and reports what it
// finds; none fails. Only call them when state.look_for_warnings is set.
#pragma once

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

struct EntryShape;

/// "^?" and "\b", which give other characters than they seem to; blanks
/// stored at the end of an extra text or a value; a key bound to an action
/// twice in one section; a binding after a stop entry; invisible
/// characters in a key or a name; keys in other programs' notations; a
/// value in quotes.
[[gnu::cold, gnu::noinline]] void check_entry(ParserState& state, const EntryShape& entry);

/// Remembers the stop entry of the current line, for the bindings after it.
void note_stop_entry(ParserState& state);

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
