// Fully buffered output to a file descriptor, used for standard output and
// standard error, so that a run with many messages makes few system calls.
// Messages keep their order; the buffer must be flushed before the process
// ends.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "parser/message_sink.h"

namespace tarnkey {

class FdWriter final : public MessageSink {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  FdWriter(const FdWriter&) = delete;
  FdWriter& operator=(const FdWriter&) = delete;

  void write(std::string_view text) override;

  /// Writes out what is buffered. Returns false, with errno set, if any
  /// write to the descriptor failed since the writer was made; later text
  /// is then dropped.
  bool flush();

 private:
  bool write_all(const char* data, std::size_t size);

  int fd_;
  bool failed_ = false;
  int saved_errno_ = 0;
  std::size_t used_ = 0;
  std::array<char, 65536> buffer_;
};

}  // namespace tarnkey
