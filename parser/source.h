// A whole source text, or the successive blocks of one: splits it into
// lines and hands each to dispatch_line with its line number.
#pragma once

#include <cstddef>
#include <string_view>

#include "parser/parser_state.h"
#include "vocabulary/bytes.h"

namespace tarnkey {

struct FeedResult {
  std::size_t used;  // bytes consumed: everything up to the last newline
  Flow flow;
};

/// Dispatches every complete line of `text`, that is every line that ends
/// in a newline. A carriage return directly before the newline is dropped,
/// so CRLF sources compile like LF ones, and a UTF-8 byte-order mark at the
/// start of a source is skipped. Lines are whole whatever their
/// length. Returns how many bytes were used; the caller keeps the rest and
/// passes it again with more text after it, or to compile_last_line at the
/// end. Stops early on a full section.
FeedResult compile_complete_lines(ParserState& state, Bytes text);

/// Dispatches the text after the last newline of a source, if there is any.
Flow compile_last_line(ParserState& state, Bytes rest);

/// Compiles a complete source text held in memory.
Flow compile_source(ParserState& state, Bytes text);

}  // namespace tarnkey
