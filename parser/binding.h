// Binding lines of the command and line-edit sections: a key sequence, an
// action word and an optional extra text, compiled into one binding entry:
//   key bytes (1 to 16), 0x00, action code
//   key bytes (1 to 16), 0x00, action code + 0x80, extra text bytes, 0x00
#pragma once

#include <string_view>

#include "parser/parser_state.h"
#include "vocabulary/bytes.h"

namespace tarnkey {

/// Compiles one stripped binding line (no leading blank, not empty, no
/// comment) into the current section. Bytes up to `readable`, at or after
/// the text's end, may be read ahead. Errors ("command too long", "missing
/// action", "unknown action", "null character") are reported and counted
/// and what was appended so far stays; only a full section stops the
/// parse.
Flow parse_binding_line(ParserState& state, Bytes text, const unsigned char* readable);

}  // namespace tarnkey
