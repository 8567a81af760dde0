#include "driver/posix/attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#if TARNKEY_HAVE_XATTR
#include <sys/xattr.h>
#endif
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace tarnkey::platform {

namespace {

// Errors that say the system will not give the new file what the old one
// has, rather than that something went wrong.
bool is_refusal(int error) {
  return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP ||
         error == ENOSYS || error == EINVAL || error == E2BIG || error == ERANGE;
}

Copied refused_or_failed() { return is_refusal(errno) ? Copied::not_allowed : Copied::failed; }

#if TARNKEY_HAVE_XATTR
// Room for an attribute list or value, whose want of memory is an error
// value: a run short of memory may have none left for an exception
// either, and would then abort with its temporary file still there. (The
// C++ library's nothrow new throws and catches within, so malloc it is.)
class Buffer {
 public:
  /// Makes room for `size` bytes, keeping none of the old ones. Returns
  /// false with errno ENOMEM where there is no memory for them.
  bool resize(std::size_t size) {
    if (size > room_) {
      bytes_.reset(static_cast<char*>(std::malloc(size)));
      room_ = bytes_ ? size : 0;
      if (!bytes_) {
        size_ = 0;
        errno = ENOMEM;
        return false;
      }
    }
    size_ = size;
    return true;
  }
  char* data() { return bytes_.get(); }
  const char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(char* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<char, Free> bytes_;
  std::size_t room_ = 0, size_ = 0;
};

// The names of the extended attributes of `fd`, each ended by a NUL; empty
// where the file system has none. Returns false with errno set.
bool attribute_names(int fd, Buffer& names) {
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) {
      if (errno != ENOTSUP && errno != EOPNOTSUPP) return false;
      return names.resize(0);
    }
    if (!names.resize(static_cast<std::size_t>(size))) return false;
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) return names.resize(static_cast<std::size_t>(got));
    if (errno != ERANGE) return false;  // the list grew meanwhile: ask again
  }
}

bool has_name(const Buffer& names, std::string_view name) {
  for (std::size_t at = 0; at < names.size();) {
    const std::string_view one(names.data() + at);
    if (one == name) return true;
    at += one.size() + 1;
  }
  return false;
}

Copied copy_extended_attributes(int from, int to) {
  Buffer names, theirs;
  if (!attribute_names(from, names) || !attribute_names(to, theirs)) return refused_or_failed();
  Buffer value;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    ssize_t size;
    while ((size = ::fgetxattr(from, name, nullptr, 0)) >= 0) {
      if (!value.resize(static_cast<std::size_t>(size))) return Copied::failed;
      size = ::fgetxattr(from, name, value.data(), value.size());
      if (size >= 0 || errno != ERANGE) break;
    }
    if (size < 0) return refused_or_failed();
    if (::fsetxattr(to, name, value.data(), static_cast<std::size_t>(size), 0) != 0)
      return refused_or_failed();
  }
  for (std::size_t at = 0; at < theirs.size();) {
    const char* name = theirs.data() + at;
    at += std::strlen(name) + 1;
    if (!has_name(names, name) && ::fremovexattr(to, name) != 0) return refused_or_failed();
  }
  return Copied::all;
}
#endif

#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
// The inode flags that chattr sets (no dump, synchronous, no access time,
// and the like). A new file has those that its directory gives it, which
// are not always the old file's: it is given the old file's own, and where
// the system refuses that (another user's file, a flag that only root may
// set), the old file keeps its flags by being written in place. A file
// system without such flags has none to lose.
Copied give_inode_flags(int from, int to) {
  int old_flags = 0, new_flags = 0;
  if (::ioctl(from, FS_IOC_GETFLAGS, &old_flags) != 0) return Copied::all;
  if (::ioctl(to, FS_IOC_GETFLAGS, &new_flags) != 0)
    return old_flags == 0 ? Copied::all : Copied::not_allowed;
  if (((old_flags ^ new_flags) & FS_FL_USER_MODIFIABLE) == 0) return Copied::all;
  int wanted = (new_flags & ~FS_FL_USER_MODIFIABLE) | (old_flags & FS_FL_USER_MODIFIABLE);
  if (::ioctl(to, FS_IOC_SETFLAGS, &wanted) != 0) return refused_or_failed();
  // A file system may keep only some of them.
  if (::ioctl(to, FS_IOC_GETFLAGS, &new_flags) != 0) return Copied::failed;
  return ((old_flags ^ new_flags) & FS_FL_USER_MODIFIABLE) == 0 ? Copied::all : Copied::not_allowed;
}
#else
Copied give_inode_flags(int, int) { return Copied::all; }
#endif

}  // namespace

Copied copy_attributes(int from, const struct stat& old, int to) {
  if (const Copied copied = give_inode_flags(from, to); copied != Copied::all) return copied;
  // Where the owner cannot be kept, a new file would belong to whoever
  // wrote it, and its group bits would be another group's. A file system
  // that has no owners to give (FAT) gives every file the same: there the
  // new file has them already.
  struct stat now {};
  if (::fstat(to, &now) != 0) return Copied::failed;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      ::fchown(to, old.st_uid, old.st_gid) != 0)
    return refused_or_failed();
#if TARNKEY_HAVE_XATTR
  if (const Copied copied = copy_extended_attributes(from, to); copied != Copied::all)
    return copied;
#endif
  // An access list given above may have changed the mode.
  if (::fstat(to, &now) != 0) return Copied::failed;
  if ((now.st_mode & 07777) != (old.st_mode & 07777) && ::fchmod(to, old.st_mode & 07777) != 0)
    return refused_or_failed();
  return Copied::all;
}

bool is_append_only_directory(int dir) {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
#if TARNKEY_HAVE_STATX
  struct statx status {};
  if (::statx(dir, "", AT_EMPTY_PATH, 0, &status) == 0 &&
      (status.stx_attributes_mask & STATX_ATTR_APPEND) != 0)
    return (status.stx_attributes & STATX_ATTR_APPEND) != 0;
#endif
  int flags = 0;
  if (::ioctl(dir, FS_IOC_GETFLAGS, &flags) == 0) return (flags & FS_APPEND_FL) != 0;
  // A file system that keeps no such flags has no append-only directory.
  return errno != ENOTTY && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL;
#else
  static_cast<void>(dir);
  return false;
#endif
}

}  // namespace tarnkey::platform
