// Prints the entries of a key file as source text that the compiler reads
// back to the same bytes.
#pragma once

#include <string>

#include "keyfile/reader.h"
#include "vocabulary/bytes.h"
#include "vocabulary/fields.h"
#include "vocabulary/notation.h"

namespace tarnkey {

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
