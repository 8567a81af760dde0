// Compiles a source read from a file descriptor, in large blocks, line by
// line, with no limit on the length of a line.
#pragma once

#include "parser/parser_state.h"

namespace tarnkey {

enum class ReadOutcome { done, section_full, read_error, out_of_memory, key_file };

/// Reads `fd` to its end and hands every line to the parser. Memory grows
/// only with the longest line. On read_error, errno tells why. A file that
/// begins with the key file's magic number is not compiled: key_file.
ReadOutcome compile_fd(ParserState& state, int fd);

}  // namespace tarnkey
