#include "driver/posix/in_place.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "driver/posix/cleanup_signals.h"
#include "driver/posix/write_all.h"

namespace tarnkey::platform {

namespace {

// Keeps other runs of tarnkey out of a file while it is written in place,
// so that two of them never leave a mix of their key files. Another run
// holds its lock for a moment; another program may hold one for ever, so
// the lock is asked for again every 50 ms for LOCK_WAIT_MS at most. Where
// the file system has no locks, the write goes on without one. Returns 0,
// the errno, or nothing at all where another program held the lock all
// that time.
std::optional<int> lock_for_writing(int fd) {
  constexpr int PAUSE_MS = 50;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  for (int waited = 0;;) {
    if (::fcntl(fd, F_SETLK, &lock) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return 0;
    if (errno != EAGAIN && errno != EACCES) return errno;
    if (waited >= LOCK_WAIT_MS) return std::nullopt;
    const struct timespec pause { 0, PAUSE_MS * 1000000L };
    ::nanosleep(&pause, nullptr);
    waited += PAUSE_MS;
  }
}

// The file-size limit stops a write that goes past it part of the way,
// whether or not the file grows: a new key file larger than the limit is
// refused before its first byte.
int check_size_limit(off_t size) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<rlim_t>(size) > limit.rlim_cur ? EFBIG : 0;
}

// Zeros written after the old end take the room where no reservation can be
// made otherwise; they never touch an old byte.
int extend_with_zeros(int fd, off_t from, off_t to) {
  static constexpr unsigned char zeros[512] = {};
  while (from < to) {
    const auto n =
        ::pwrite(fd, zeros, static_cast<std::size_t>(std::min<off_t>(to - from, 512)), from);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    from += n;
  }
  return 0;
}

// Makes sure that the file can grow to `size` bytes before any of its bytes
// is changed, so that a full disk fails here. Returns 0 or errno. The
// reservation may make the file longer, with zeros.
int reserve_room(int fd, off_t size, off_t old_size) {
  if (size <= old_size) return 0;
#if TARNKEY_HAVE_POSIX_FALLOCATE
  int error;
  do {
    error = ::posix_fallocate(fd, 0, size);
  } while (error == EINTR);
  // Where the file system has no reservation of its own, the C library's
  // stand-in reads the file, which a descriptor opened only for writing
  // cannot (EBADF).
  if (error != EOPNOTSUPP && error != EINVAL && error != ENOSYS && error != EBADF) return error;
#endif
  return extend_with_zeros(fd, old_size, size);
}

// The write itself, under the lock: the file-size limit is checked and
// room reserved, and a signal that has come by now leaves the file as it
// was; the bytes, the cut and the flush follow with the signals held.
// Closes the file. Returns 0 or the errno.
int write_locked(Descriptor& target, std::span<const unsigned char> bytes) {
  const int fd = target.get();
  const auto size = static_cast<off_t>(bytes.size());
  SignalHold hold;
  // The size is read under the lock: another run may have just written.
  struct stat old {};
  if (::fstat(fd, &old) != 0) return errno;
  bool started = false;
  int error = check_size_limit(size);
  if (error == 0) error = reserve_room(fd, size, old.st_size);
  // A signal that has come by now ends the run with the old file as it was;
  // one that comes later waits until the new one is whole.
  if (error == 0 && SignalHold::any_waiting()) error = EINTR;
  if (error == 0) error = write_from_start(fd, bytes, started);
  if (error != 0 && !started) {
    // The reservation may have made it longer.
    struct stat now {};
    if (::fstat(fd, &now) == 0 && now.st_size != old.st_size) {
      const int ignored = ::ftruncate(fd, old.st_size);
      static_cast<void>(ignored);
    }
  }
  if (error == 0 && ::ftruncate(fd, size) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  const int closed = target.close();
  return error != 0 ? error : closed;
}

}  // namespace

int write_to_stream(int fd, bool regular, std::span<const unsigned char> bytes) {
  // A regular file takes the bytes at once, and whole with the signals
  // held; a pipe, a FIFO or a device may wait for its reader for ever, and
  // an interrupt must still end that wait.
  if (!regular) return write_all(fd, bytes);
  SignalHold hold;
  return write_all(fd, bytes);
}

std::optional<WriteFailure> write_regular_in_place(Descriptor& target,
                                                   std::span<const unsigned char> bytes) {
  // The lock is waited for with the signals free, so that an interrupt
  // still ends a run that waits for another.
  const std::optional<int> locked = lock_for_writing(target.get());
  if (!locked) return WriteFailure{WriteFailure::Kind::locked};
  const int error = *locked != 0 ? *locked : write_locked(target, bytes);
  if (error == 0) return std::nullopt;
  return WriteFailure{WriteFailure::Kind::system, SystemError{error}};
}

}  // namespace tarnkey::platform
