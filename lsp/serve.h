// The server's read loop: the messages of an input stream, a block at a
// time, each given to the server as soon as it is whole. The program reads
// its standard input so, and the fuzz target its bytes.
#pragma once

#include <optional>
#include <span>

#include "lsp/server.h"
#include "vocabulary/byte_reader.h"

namespace tarnkey::lsp {

/// How serving ended: the exit status, and the error of a read that
/// failed, which the caller words (status 1).
struct Served {
  int status;
  std::optional<SystemError> read_error;
};

/// Reads `input` into `block`, again and again, and gives each message
/// body to `server`, until "exit" (the server's status), the end of the
/// input (the server's status; a message cut short there is logged and
/// dropped), a header that cannot be read (logged; 1), a failed read, or a
/// failed output (1). A body over the limit is logged and skipped.
Served serve(Server& server, ByteReader& input, std::span<unsigned char> block,
             const Output& output);

}  // namespace tarnkey::lsp
