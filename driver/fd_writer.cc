/*
 * Collects text in a fixed buffer and passes it to the descriptor when room runs out or flush() is
 * called. The first failed write is remembered, and text after it is dropped.
 */
#include "driver/fd_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarnkey {

void FdWriter::write(std::string_view text) {
  if (failed_) return;
  if (text.size() > buffer_.size() - used_) {
    if (!flush()) return;
    // Larger than the whole buffer: written directly, after the flush above, so the order is kept.
    if (text.size() > buffer_.size()) {
      write_all(text.data(), text.size());
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, text.data(), text.size());
  used_ += text.size();
}

bool FdWriter::flush() {
  if (!failed_ && used_ != 0) write_all(buffer_.data(), used_);
  used_ = 0;
  // Other calls since the failure may have changed errno.
  if (failed_) errno = saved_errno_;
  return !failed_;
}

bool FdWriter::write_all(const char* data, std::size_t size) {
  while (size != 0) {
    // May write only part of the text; the loop sends the rest.
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      saved_errno_ = errno;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace tarnkey
