// Fully buffered output to standard output or standard error, so that a run
// with many messages makes few system calls. Messages keep their order; the
// buffer must be flushed before the process ends.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "driver/platform.h"
#include "report/message_sink.h"

namespace tarnkey {

class StreamWriter final : public MessageSink {
 public:
  explicit StreamWriter(platform::Stream stream) : stream_(stream) {}
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  void write(std::string_view text) override;

  /// Writes out what is buffered. Returns the error of the first write
  /// that failed since the writer was made; later text is then dropped.
  std::optional<platform::SystemError> flush();

 private:
  void write_out(std::string_view text);

  platform::Stream stream_;
  std::optional<platform::SystemError> failure_;
  std::size_t used_ = 0;
  std::array<char, 65536> buffer_;
};

}  // namespace tarnkey
