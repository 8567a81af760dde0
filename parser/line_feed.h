// The records of the lines that the parser gives an editor's line sink
// (parser/line_record.h), made where the parser has just read each line.
// Each is called only where state.line_sink is set; none fails.
#pragma once

#include "parser/parser_state.h"
#include "vocabulary/control_words.h"

namespace tarnkey {

struct EntryShape;

/// The record of the control line being dispatched, whose word is `control`.
[[gnu::cold, gnu::noinline]] void give_control_line(ParserState& state, const ControlWord& control);

/// The record of the entry line being dispatched, whose fields `entry` gives.
[[gnu::cold, gnu::noinline]] void give_entry_line(ParserState& state, const EntryShape& entry);

}  // namespace tarnkey
