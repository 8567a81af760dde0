/*
 * Gathers text in one buffer, written out when the next text does not fit or on a flush; after a
 * failed write, output stops and the error is kept.
 */
#include "driver/stream_writer.h"

#include <cstring>

namespace tarnkey {

void StreamWriter::write(std::string_view text) {
  if (failure_) return;
  if (text.size() > buffer_.size() - used_) {
    if (flush()) return;
    // Too long even for the empty buffer: written directly, after the earlier text.
    if (text.size() > buffer_.size()) {
      write_out(text);
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, text.data(), text.size());
  used_ += text.size();
}

std::optional<platform::SystemError> StreamWriter::flush() {
  if (!failure_ && used_ != 0) write_out({buffer_.data(), used_});
  used_ = 0;
  return failure_;
}

void StreamWriter::write_out(std::string_view text) {
  failure_ = platform::write_stream(stream_, text);
}

}  // namespace tarnkey
