/*
 * Feeds blocks of input to a MessageReader and hands each whole body to the server until something
 * ends the session. A block may hold several messages or part of one, so the inner loop empties
 * the reader before the outer loop reads again.
 */
#include "lsp/serve.h"

#include "lsp/framing.h"

namespace tarnkey::lsp {

Served serve(Server& server, ByteReader& input, std::span<unsigned char> block,
             const Output& output) {
  MessageReader reader;
  for (;;) {
    const ByteReader::Read read = input.read(block);
    if (read.error) return {1, read.error};
    if (read.bytes == 0) {
      if (reader.holds_partial())
        server.log_problem("the input ended within a message, which is dropped");
      return {server.end_of_input(), std::nullopt};
    }
    reader.feed(block.first(read.bytes));
    for (;;) {
      const MessageReader::Next next = reader.next();
      if (next.status == MessageReader::Status::more) {
        // Work put off while messages were waiting, such as analysing changed documents, is done
        // here.
        server.idle();
        if (output.failed()) return {1, std::nullopt};
        break;
      }
      if (next.status == MessageReader::Status::malformed) {
        server.log_problem(next.problem + "; the server cannot read on, and ends");
        return {1, std::nullopt};
      }
      if (next.status == MessageReader::Status::too_long) {
        server.log_problem(next.problem);
        continue;
      }
      if (const auto status = server.handle(next.body)) return {*status, std::nullopt};
      if (output.failed()) return {1, std::nullopt};
    }
  }
}

}  // namespace tarnkey::lsp
