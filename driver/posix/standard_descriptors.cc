#include "driver/posix/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tarnkey::platform {

namespace {
unsigned closed_at_start = 0;  // bit N: descriptor N was closed
}  // namespace

void guard_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed_at_start |= 1u << fd;
    // The lowest free number is this one, since those below it are open.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) ::close(null);
  }
}

bool was_closed_at_start(int fd) {
  return fd >= 0 && fd <= 2 && (closed_at_start & (1u << fd)) != 0;
}

}  // namespace tarnkey::platform
