// Replacing the key file on POSIX systems: a temporary file, fsync and
// rename, then fsync of the directory; or a careful write in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "driver/platform.h"
#include "driver/posix/c_name.h"
#include "driver/posix/compat.h"
#include "driver/posix/write_all.h"
#include "driver/temporary_name.h"

namespace tarnkey::platform {

namespace {

// The temporary file that a signal handler must remove, if any: its
// directory and its name there. Set and cleared only while the handled
// signals are blocked, so that the handler sees either no name or a whole
// one.
volatile sig_atomic_t pending_directory = -1;
const char* volatile pending_name = nullptr;

constexpr std::array<int, 4> CLEANUP_SIGNALS{SIGHUP, SIGINT, SIGQUIT, SIGTERM};

extern "C" void remove_and_reraise(int signal_number) {
  if (const char* name = pending_name) ::unlinkat(pending_directory, name, 0);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// The cleanup signals as a set; made by prepare_for_replacing.
sigset_t cleanup_set;

// Blocks the cleanup signals for its lifetime.
class SignalBlock {
 public:
  SignalBlock() { sigprocmask(SIG_BLOCK, &cleanup_set, &saved_); }
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t saved_;
};

// A descriptor that is closed when it goes out of scope, for the paths that
// give up; the paths that finish close it themselves and check the result.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  /// Closes the descriptor; returns 0 or the errno of close.
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

std::optional<WriteFailure> system_failure(int error) {
  return WriteFailure{WriteFailure::Kind::system, SystemError{error}};
}

// Writes all of `bytes` from the start of the file; returns 0 or the errno
// of the write. `started` tells whether any byte was written.
int write_from_start(int fd, std::span<const unsigned char> bytes, bool& started) {
  started = false;
  std::size_t done = 0;
  while (done != bytes.size()) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    started = started || n > 0;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// The directory part of `path`: everything before its last slash; "." or
// "/" where that leaves nothing.
std::string_view directory_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The path that writing to `name` really writes, when `name` is a symbolic
// link, followed also to a target that does not exist yet; left empty when
// `name` is no link. Returns false with errno set.
bool resolve_links(const char* name, std::string& resolved) {
  std::array<char, 4096> first;  // room for any link target most systems allow
  std::string longer;
  const char* current = name;
  for (int hops = 0; hops < 40; ++hops) {
    char* target = first.data();
    std::size_t room = first.size();
    ssize_t n;
    while ((n = ::readlink(current, target, room)) == static_cast<ssize_t>(room)) {
      longer.resize(room * 2);
      target = longer.data();
      room = longer.size();
    }
    if (n < 0) return errno == EINVAL || errno == ENOENT;  // not a link, or nothing there
    const std::string_view link(target, static_cast<std::size_t>(n));
    resolved = link[0] == '/' ? std::string(link)
                              : std::string(directory_of(current)).append(1, '/').append(link);
    current = resolved.c_str();
  }
  errno = ELOOP;
  return false;
}

// Keeps other runs of tarnkey out of a file while it is written in place,
// so that two of them never leave a mix of their key files. Where the file
// system has no locks, the write goes on without one. Returns 0 or errno.
int lock_for_writing(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  while (::fcntl(fd, F_SETLKW, &lock) != 0) {
    if (errno == EINTR) continue;
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return 0;
    return errno;
  }
  return 0;
}

// Makes sure that the file can grow to `size` bytes before any of its bytes
// is changed, so that a full disk or a file-size limit fails here. Where the
// file system cannot reserve room, the write goes on without it. Returns 0
// or errno. The reservation may make the file longer, with zeros.
int reserve_room(int fd, off_t size, off_t old_size) {
  if (size <= old_size) return 0;
#if TARNKEY_HAVE_POSIX_FALLOCATE
  int error;
  do {
    error = ::posix_fallocate(fd, 0, size);
  } while (error == EINTR);
  if (error == EOPNOTSUPP || error == EINVAL || error == ENOSYS) return 0;
  return error;
#else
  // Without posix_fallocate, zeros written after the old end take the room.
  static constexpr unsigned char zeros[512] = {};
  for (off_t at = old_size; at < size;) {
    const auto n =
        ::pwrite(fd, zeros, static_cast<std::size_t>(std::min<off_t>(size - at, 512)), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    at += n;
  }
  return 0;
#endif
}

// Writes a regular file in place: reserve, write from the start without
// truncating, cut to the new size, flush. A failure before the first byte is
// written leaves the old file as it was: it is cut back to its old size, in
// case the reservation made it longer.
std::optional<WriteFailure> write_regular_in_place(Descriptor& target, off_t old_size,
                                                   std::span<const unsigned char> bytes) {
  const int fd = target.get();
  const auto size = static_cast<off_t>(bytes.size());
  int error = lock_for_writing(fd);
  if (error != 0) return system_failure(error);
  bool started = false;
  error = reserve_room(fd, size, old_size);
  if (error == 0) error = write_from_start(fd, bytes, started);
  if (error != 0 && !started) {
    struct stat now {};
    if (::fstat(fd, &now) == 0 && now.st_size != old_size) {
      const int ignored = ::ftruncate(fd, old_size);
      static_cast<void>(ignored);
    }
  }
  if (error == 0 && ::ftruncate(fd, size) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  const int closed = target.close();
  if (error == 0) error = closed;
  if (error != 0) return system_failure(error);
  return std::nullopt;
}

// A device, a FIFO or a terminal: opened and written as it is.
std::optional<WriteFailure> write_special_in_place(const char* path,
                                                   std::span<const unsigned char> bytes) {
  Descriptor target(::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
  if (target.get() < 0) return system_failure(errno);
  int error = write_all(target.get(), bytes);
  const int closed = target.close();
  if (error == 0) error = closed;
  if (error != 0) return system_failure(error);
  return std::nullopt;
}

// Creates a new temporary file in the directory `dir`, with `mode` less the
// umask. Returns the descriptor, or -1 with errno set.
int create_temporary(int dir, TemporaryNames::Name& name, mode_t mode) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  TemporaryNames names(static_cast<std::uint64_t>(now.tv_sec) * 1000000007u ^
                       static_cast<std::uint64_t>(now.tv_nsec) ^
                       static_cast<std::uint64_t>(::getpid()) << 40);
  for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS; ++attempt) {
    name = names.next();
    const int fd =
        ::openat(dir, name.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;  // errno is EEXIST
}

struct Replacement {
  bool created;  // false: no temporary file could be made
  int error;     // 0 when the new file is in place and flushed
};

// Replaces `base` in the directory `dir` through a temporary file. `old`
// is the status of the file being replaced, or null for a new one.
Replacement replace(int dir, const char* base, const struct stat* old,
                    std::span<const unsigned char> bytes) {
  TemporaryNames::Name temporary;
  int fd;
  {
    SignalBlock block;
    fd = create_temporary(dir, temporary, old != nullptr ? old->st_mode & 0777 : 0666);
    if (fd >= 0) {
      pending_directory = dir;
      pending_name = temporary.data();
    }
  }
  if (fd < 0) return {false, errno};
  Descriptor file(fd);

  int error = 0;
  if (old != nullptr) {
    // The owner is kept where the system lets us (as root, or for our own
    // groups); where it does not, the file belongs to whoever wrote it, as
    // a new file would. The mode is always kept, after the owner, which may
    // clear the set-id bits.
    const bool owner_kept = ::fchown(fd, old->st_uid, old->st_gid) == 0;
    static_cast<void>(owner_kept);
    if (::fchmod(fd, old->st_mode & 07777) != 0) error = errno;
  }
  bool started = false;
  if (error == 0) error = write_from_start(fd, bytes, started);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  const int closed = file.close();
  if (error == 0) error = closed;
  if (error == 0 && ::renameat(dir, temporary.data(), dir, base) != 0) error = errno;
  // Once the temporary file is renamed or removed, a signal that comes
  // before the name is cleared finds nothing to remove.
  if (error != 0) ::unlinkat(dir, temporary.data(), 0);
  pending_name = nullptr;
  if (error != 0) return {true, error};
  // The rename is only durable once the directory is on disk too.
  if (::fsync(dir) != 0) return {true, errno};
  return {true, 0};
}

bool same_file(const struct stat& st, const FileIdentity& source) {
  return source.known && static_cast<std::uint64_t>(st.st_dev) == source.device &&
         static_cast<std::uint64_t>(st.st_ino) == source.file;
}

}  // namespace

void prepare_for_replacing() {
  // A file-size limit must fail the write, not kill the process while the
  // temporary file exists.
  std::signal(SIGXFSZ, SIG_IGN);
  sigemptyset(&cleanup_set);
  for (int s : CLEANUP_SIGNALS) sigaddset(&cleanup_set, s);
  // A signal that was ignored when we started stays ignored: it is set
  // back at once, while the signals are blocked, so that it cannot reach
  // the handler in between.
  SignalBlock block;
  struct sigaction action {};
  action.sa_handler = remove_and_reraise;
  sigemptyset(&action.sa_mask);
  for (int s : CLEANUP_SIGNALS) {
    struct sigaction old_action {};
    if (::sigaction(s, &action, &old_action) == 0 && old_action.sa_handler == SIG_IGN)
      ::sigaction(s, &old_action, nullptr);
  }
}

std::optional<WriteFailure> replace_file(std::string_view name,
                                         std::span<const unsigned char> bytes,
                                         const FileIdentity& source) {
  if (name.empty()) return system_failure(ENOENT);
  const CName given(name);
  std::string resolved;
  if (!resolve_links(given.c_str(), resolved)) return system_failure(errno);
  const char* const path = resolved.empty() ? given.c_str() : resolved.c_str();

  struct stat old {};
  const bool exists = ::stat(path, &old) == 0;
  if (!exists && errno != ENOENT) return system_failure(errno);
  if (exists && same_file(old, source)) return WriteFailure{WriteFailure::Kind::own_source};
  if (exists && S_ISDIR(old.st_mode)) return system_failure(EISDIR);
  if (exists && !S_ISREG(old.st_mode)) return write_special_in_place(path, bytes);

  // An existing file is opened for writing first: one the user may not
  // write stays refused, as it always was, and the descriptor is there for
  // the writes that must go in place.
  Descriptor target;
  if (exists) {
    target.reset(::open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (target.get() < 0) return system_failure(errno);
    if (::fstat(target.get(), &old) != 0) return system_failure(errno);
    // Every name of a hard-linked file must see the new key file.
    if (old.st_nlink > 1) return write_regular_in_place(target, old.st_size, bytes);
  }

  // A directory that cannot take a new file (no write permission, no room
  // for one more entry) or cannot be opened to flush it leaves an existing
  // key file to be written in place.
  const std::string_view full(path);
  Descriptor dir(::open(CName(directory_of(full)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    if (exists && errno == EACCES) return write_regular_in_place(target, old.st_size, bytes);
    return system_failure(errno);
  }
  const char* const base = path + (full.rfind('/') + 1);  // npos + 1 is 0: no slash
  const Replacement replaced = replace(dir.get(), base, exists ? &old : nullptr, bytes);
  if (!replaced.created && exists &&
      (replaced.error == EACCES || replaced.error == EPERM || replaced.error == ENOSPC ||
       replaced.error == EDQUOT))
    return write_regular_in_place(target, old.st_size, bytes);
  if (replaced.error != 0) return system_failure(replaced.error);
  return std::nullopt;
}

}  // namespace tarnkey::platform
