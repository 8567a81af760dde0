// The protocol's framing of messages on a byte stream: a header of
// "Name: value" lines, each ended by CR LF, then an empty line, then
// Content-Length bytes of JSON.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "vocabulary/bytes.h"

namespace tarnkey::lsp {

/// The largest message body taken: a document of 50 MB, with room for the
/// escapes of its JSON string. A longer one is read past, not kept.
inline constexpr std::size_t MAX_CONTENT_LENGTH = 256u << 20;
/// The longest header taken: no client sends more than a few lines.
inline constexpr std::size_t MAX_HEADER_LENGTH = 8192;

/// Takes the input as it comes, in blocks of any size, and gives back each
/// message body whole. Memory grows with the largest message, up to
/// MAX_CONTENT_LENGTH.
class MessageReader {
 public:
  enum class Status {
    message,    // `body` is the next message
    more,       // the input so far holds no whole message: feed more
    malformed,  // a header that cannot be read: `problem` says why; the stream cannot go on
    too_long,   // a body over the limit: it is skipped; `problem` says so
  };
  struct Next {
    Status status;
    std::string_view body;  // valid until the next call of feed or next
    std::string problem;
  };

  /// Adds input.
  void feed(Bytes bytes) { buffer_.append(text_of(bytes)); }
  /// The next message, or why there is none.
  Next next();
  /// Whether input is held that makes no whole message yet: at the end of
  /// the input, a message cut short.
  bool holds_partial() const { return used_ < buffer_.size() || skipping_ > 0; }

 private:
  std::string buffer_;
  std::size_t used_ = 0;      // bytes of buffer_ already given back
  std::size_t skipping_ = 0;  // bytes of an over-long body still to read past
};

/// `body` with its header, ready to be written.
std::string frame(std::string_view body);

}  // namespace tarnkey::lsp
