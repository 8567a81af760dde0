#include "driver/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace tarnkey {

namespace {

// The temporary file that a signal handler must remove, if any. Set and
// cleared only while the handled signals are blocked, so that the handler
// sees either no name or a whole one.
const char* volatile pending_temporary = nullptr;

constexpr std::array<int, 4> CLEANUP_SIGNALS{SIGHUP, SIGINT, SIGQUIT, SIGTERM};

extern "C" void remove_and_reraise(int signal_number) {
  if (const char* path = pending_temporary) ::unlink(path);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Blocks the cleanup signals for its lifetime.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : CLEANUP_SIGNALS) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t saved_;
};

bool write_all(int fd, std::span<const unsigned char> bytes) {
  const unsigned char* data = bytes.data();
  std::size_t size = bytes.size();
  while (size != 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Closes fd, keeping the errno of an earlier failure.
bool close_after(int fd, bool ok) {
  const int err = errno;
  const bool closed = ::close(fd) == 0;
  if (!ok) errno = err;
  return ok && closed;
}

// The old way: open the target itself, created or truncated, and write.
bool write_in_place(const std::string& name, std::span<const unsigned char> bytes) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  return close_after(fd, write_all(fd, bytes));
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The path that writing to `name` really writes: symbolic links are
// followed, also to a target that does not exist yet.
bool resolve_links(const std::string& name, std::string& resolved) {
  resolved = name;
  for (int hops = 0; hops < 40; ++hops) {
    std::string target(256, '\0');
    ssize_t n;
    while ((n = ::readlink(resolved.c_str(), target.data(), target.size())) ==
           static_cast<ssize_t>(target.size()))
      target.resize(target.size() * 2);
    if (n < 0) return errno == EINVAL || errno == ENOENT;  // not a link, or nothing there
    target.resize(static_cast<std::size_t>(n));
    resolved = target[0] == '/' ? target : directory_of(resolved) + "/" + target;
  }
  errno = ELOOP;
  return false;
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Replaces `path` through a temporary file. `old` is the file's status when
// it exists. Returns false with errno set; `fallback` is set when the
// temporary file could not even be created.
bool replace(const std::string& path, const struct stat* old, std::span<const unsigned char> bytes,
             bool& fallback) {
  std::string base = path.substr(path.rfind('/') + 1);
  std::string temporary = directory_of(path) + "/." + base + ".XXXXXX";
  int fd;
  {
    SignalBlock block;
    fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd >= 0) pending_temporary = temporary.c_str();
  }
  if (fd < 0) {
    fallback = true;
    return false;
  }

  bool ok;
  if (old != nullptr) {
    // The owner is kept where the system lets us (as root, or for our own
    // groups); where it does not, the file belongs to whoever wrote it, as
    // a new file would. The mode is always kept.
    const bool owner_kept = ::fchown(fd, old->st_uid, old->st_gid) == 0;
    static_cast<void>(owner_kept);
    ok = ::fchmod(fd, old->st_mode & 07777) == 0;
  } else {
    ok = ::fchmod(fd, 0666 & ~current_umask()) == 0;
  }
  ok = ok && write_all(fd, bytes) && ::fsync(fd) == 0;
  ok = close_after(fd, ok) && ::rename(temporary.c_str(), path.c_str()) == 0;

  SignalBlock block;
  if (!ok) {
    const int err = errno;
    ::unlink(temporary.c_str());
    errno = err;
  }
  pending_temporary = nullptr;
  return ok;
}

}  // namespace

void remove_temporary_file_on_signals() {
  for (int s : CLEANUP_SIGNALS) {
    // A signal that was ignored when we started stays ignored.
    struct sigaction old_action {};
    if (::sigaction(s, nullptr, &old_action) == 0 && old_action.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_and_reraise;
    sigemptyset(&action.sa_mask);
    ::sigaction(s, &action, nullptr);
  }
}

bool write_output_file(const std::string& name, std::span<const unsigned char> bytes) {
  if (name.empty()) {
    errno = ENOENT;
    return false;
  }
  std::string path;
  if (!resolve_links(name, path)) return false;

  struct stat old;
  const bool exists = ::stat(path.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && S_ISDIR(old.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (exists && !S_ISREG(old.st_mode)) return write_in_place(name, bytes);
  if (exists) {
    // A file we may not write stays refused, as it was before.
    const int probe = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) return false;
    ::close(probe);
  }

  bool fallback = false;
  if (replace(path, exists ? &old : nullptr, bytes, fallback)) return true;
  if (!fallback) return false;
  return write_in_place(name, bytes);
}

}  // namespace tarnkey
