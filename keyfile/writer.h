// Turns the sections of a finished compilation into the bytes of a key file
// (layout in keyfile/format.h). The bytes are built in memory; putting them
// into a file is the caller's job.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "keyfile/format.h"
#include "parser/message_sink.h"
#include "parser/parser_state.h"

namespace tarnkey {

/// A key file in memory.
class KeyFileImage {
 public:
  std::span<const unsigned char> bytes() const { return {bytes_.data(), size_}; }

  /// Appends bytes. The image has room for the largest key file, which is
  /// all a writer of sections can produce.
  void write_bytes(std::span<const unsigned char> data);
  void clear() { size_ = 0; }

 private:
  std::array<unsigned char, KEY_FILE_MAX_SIZE> bytes_;  // only the first size_ are set
  std::size_t size_ = 0;
};

/// Appends `value` as a two-byte length field. A value of LENGTH_LIMIT or
/// more cannot be held: writes "error: integer too big (V > 4096)\n" to the
/// sink and returns false without appending.
bool write_length(KeyFileImage& image, std::size_t value, MessageSink& sink);

/// Replaces the image's bytes with the magic number, the three sections in the order command,
/// line-edit, variable, and the end mark. Returns false, after a message
/// to the sink, only if a length cannot be written.
bool write_key_file(const ParserState& state, KeyFileImage& image, MessageSink& sink);

}  // namespace tarnkey
