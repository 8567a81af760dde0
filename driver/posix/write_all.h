// Writing a whole buffer to a descriptor, which a write system call may
// take in parts.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <span>

namespace tarnkey::platform {

/// Writes all of `bytes` at the descriptor's position, going on after a
/// short or an interrupted write. Returns 0, or the errno of the write that
/// failed.
inline int write_all(int fd, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace tarnkey::platform
