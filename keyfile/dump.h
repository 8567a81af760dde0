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

/// The whole source: each section behind its control line ("#command",
/// "#line-edit", "#env"), entries in file order, a stop entry as "#stop".
/// Never fails: the reader has checked every code it prints a name for.
std::string format_source(const KeyFileContents& contents);

}  // namespace tarnkey
