#include "driver/posix/source_identity.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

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
  return read.st_dev == st.st_dev && read.st_size == st.st_size && read.st_size > 0 &&
         !keeps_inode_numbers(fd) && same_bytes(read_fd, fd, st.st_size);
}

}  // namespace tarnkey::platform
