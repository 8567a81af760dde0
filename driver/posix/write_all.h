// Writing a whole buffer to a descriptor, which a write system call may
// take in parts.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <span>

namespace tarnkey::platform {

/// Writes all of `bytes` at the descriptor's position, going on after a
/// short or an interrupted write. Returns 0, or the errno of the write that
/// failed; a write that takes no byte at all is an I/O error, since trying
/// it again would never end.
inline int write_all(int fd, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

/// Writes all of `bytes` from the start of the file, as write_all does at
/// the position. `started` tells whether any byte was written.
inline int write_from_start(int fd, std::span<const unsigned char> bytes, bool& started) {
  started = false;
  std::size_t done = 0;
  while (done != bytes.size()) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    started = true;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace tarnkey::platform
