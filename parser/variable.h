// Variable lines of the variable section, NAME=value, compiled into one
// variable entry: name bytes, 0x00, 0x81, value bytes, 0x00.
#pragma once

#include "parser/parser_state.h"
#include "vocabulary/bytes.h"

namespace tarnkey {

/// Compiles one stripped variable line (no leading blank, not empty, no
/// comment) into the current section. Bytes up to `readable`, at or after
/// the text's end, may be read ahead. "missing =" and "null character" are
/// reported and counted and what was appended so far stays; only a full
/// section stops the parse.
Flow parse_variable_line(ParserState& state, Bytes text, const unsigned char* readable);

}  // namespace tarnkey
