#include "driver/posix/source_identity.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "driver/posix/file_name.h"

#if defined(__linux__)
#include <sys/vfs.h>
#endif

namespace tarnkey::platform {

namespace {

#if defined(__linux__)
// The file systems whose inode numbers do not tell one file from another,
// by the number that statfs gives for them.
constexpr unsigned long UNKEPT_INODE_NUMBERS[] = {
    0x65735546,  // FUSE: the daemon numbers what it is asked for
    0x794C7630,  // overlayfs: its own device, over the layers' files
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x01021997,  // 9P
};

bool keeps_inode_numbers(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return true;
  for (const unsigned long type : UNKEPT_INODE_NUMBERS)
    if (static_cast<unsigned long>(fs.f_type) == type) return false;
  return true;
}
#else
bool keeps_inode_numbers(int) { return true; }
#endif

// The size of the file open as `fd`, as its file system gives it now:
// statx forced to ask (a FUSE daemon, a network server), where there is
// statx; -1 where it cannot be had.
off_t fresh_size(int fd) {
#if TARNKEY_HAVE_STATX
  struct statx status {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &status) == 0 &&
      (status.stx_mask & STATX_SIZE) != 0)
    return static_cast<off_t>(status.stx_size);
#endif
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

// Whether `a` and `b` are one text but for the case of ASCII letters, as
// FAT and exFAT compare names.
bool equal_but_for_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The kernel's path of the directory open as `fd`; empty where it cannot
// be had.
std::string kernel_path(int fd) {
#if defined(__linux__)
  char link[40];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t n = ::readlinkat(AT_FDCWD, link, path, sizeof path);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof path)
    return std::string(path, static_cast<std::size_t>(n));
#else
  static_cast<void>(fd);
#endif
  return {};
}

// Reads up to `size` bytes at `offset`; returns the count, or -1.
ssize_t read_at(int fd, unsigned char* into, std::size_t size, off_t offset) {
  for (;;) {
    const ssize_t n = ::pread(fd, into, size, offset);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Whether the files `a` and `b`, both of `size` bytes, hold the same bytes;
// false where either cannot be read.
bool same_bytes(int a, int b, off_t size) {
  unsigned char first[4096], second[4096];
  for (off_t at = 0; at < size;) {
    const ssize_t n = read_at(a, first, sizeof first, at);
    if (n <= 0) return false;
    const ssize_t m = read_at(b, second, static_cast<std::size_t>(n), at);
    if (m != n || std::memcmp(first, second, static_cast<std::size_t>(n)) != 0) return false;
    at += n;
  }
  return true;
}

}  // namespace

bool is_source(int fd, const struct stat& st, const InputFile& source) {
  const int read_fd = static_cast<int>(source.handle());
  struct stat read {};
  if (::fstat(read_fd, &read) != 0 || !S_ISREG(read.st_mode)) return false;
  if (same_file(st, read)) return true;
  if (keeps_inode_numbers(fd) && keeps_inode_numbers(read_fd)) return false;
  const off_t size = fresh_size(read_fd);
  return size > 0 && fresh_size(fd) == size && same_bytes(read_fd, fd, size);
}

bool may_be_spelling_of(const Place& at, const Place& source) {
  if (at.descriptor >= 0 || source.descriptor >= 0 || !at.directory.valid() ||
      !source.directory.valid() || !equal_but_for_case(at.name, source.name))
    return false;
  const int dir = at.directory.get(), source_dir = source.directory.get();
  if (keeps_inode_numbers(dir) && keeps_inode_numbers(source_dir)) return false;
  struct stat first {
  }, second{};
  if (::fstat(dir, &first) != 0 || ::fstat(source_dir, &second) != 0) return true;
  if (same_file(first, second)) return true;
  const std::string path = kernel_path(dir), source_path = kernel_path(source_dir);
  return path.empty() || source_path.empty() || equal_but_for_case(path, source_path);
}

}  // namespace tarnkey::platform
