// One source line at a time: control lines select a section or add a stop
// entry, blank and comment lines are dropped, and everything else goes to
// the binding or the variable parser of the current section.
#pragma once

#include <optional>

#include "parser/cursor.h"
#include "parser/parser_state.h"

namespace tarnkey {

/// Handles one line as read, without its line end. Errors are reported and
/// counted; only a full section returns Flow::section_full.
Flow dispatch_line(ParserState& state, Bytes line);

/// Handles the line if it is a control line, compared from its first
/// character: "#line-edi", "#comman", "#en" select a section, "#sto" appends
/// a stop entry (0x00 0x67). Whatever follows those characters is ignored.
/// Returns nullopt if the line is not a control line.
std::optional<Flow> handle_control_line(ParserState& state, Bytes line);

/// The meaningful text of a line: from its first non-blank character up to
/// a "#" that starts the text or is not directly after a backslash.
Bytes strip_line(Bytes line);

}  // namespace tarnkey
