// Where bytes are read from, a block at a time: a source file is one, the
// language server's standard input another, and a test can give its own.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace tarnkey {

/// An error as the system numbers it: errno on POSIX, a Win32 error code
/// on Windows. The platform layer describes it.
struct SystemError {
  int code = 0;
};

class ByteReader {
 public:
  struct Read {
    std::size_t bytes;                 // 0 at the end
    std::optional<SystemError> error;  // set when the read failed
  };
  /// Reads at most `into.size()` bytes.
  virtual Read read(std::span<unsigned char> into) = 0;

 protected:
  ~ByteReader() = default;
};

}  // namespace tarnkey
