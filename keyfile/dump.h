// Prints the entries of a key file as source text that the compiler reads
// back to the same bytes.
#pragma once

#include <string>

#include "keyfile/reader.h"
#include "vocabulary/bytes.h"
#include "vocabulary/fields.h"

namespace tarnkey {

/// Appends `bytes` to `out` as source characters: ESC as \e, tab \t,
/// newline \n, carriage return \r, other control characters as ^X; "#",
/// "\" and "^" after a backslash; well-formed UTF-8 characters as they are,
/// but for the C1 controls; 0x7F and every other byte from 0x80 as three
/// octal digits; blanks as "\ " where a plain one would end a key or a name, or
/// be skipped or lost at either end of a text; "=" as "\=" in a name.
/// `bytes` holds no 0x00. Never fails.
void append_escaped(std::string& out, Bytes bytes, Field field);

/// Pads the line that starts at `line_start` of `out` with blanks to the
/// column where a dump's actions begin, or by one blank past it.
void pad_to_action_column(std::string& out, std::size_t line_start);

/// Appends what `binding` of the section `id` does, as a source writes it:
/// the action's name, and a blank and its extra text if it has one. Never
/// fails: the reader has checked the code.
void append_action(std::string& out, SectionId id, const BindingEntry& binding);

/// The whole source: each section behind its control line ("#command",
/// "#line-edit", "#env"), entries in file order, a stop entry as "#stop".
/// Never fails: the reader has checked every code it prints a name for.
std::string format_source(const KeyFileContents& contents);

}  // namespace tarnkey
