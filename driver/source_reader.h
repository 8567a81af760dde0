// Compiles a source read from a file, in large blocks, line by line, with
// no limit on the length of a line.
#pragma once

#include "driver/platform.h"
#include "parser/parser_state.h"

namespace tarnkey {

enum class ReadOutcome { done, section_full, read_error, out_of_memory, key_file };

struct CompileResult {
  ReadOutcome outcome;
  platform::SystemError error{};  // why, for read_error
};

/// Reads `source` to its end and hands every line to the parser, however
/// the reads cut the text. Memory grows only with the longest line. A
/// source that begins with the key file's magic number is not compiled:
/// key_file.
CompileResult compile_input(ParserState& state, platform::Reader& source);

}  // namespace tarnkey
