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

// Whether a failed ioctl says that the file system has no such thing,
// rather than that it could not be read.
bool unsupported(int error) {
  return error == ENOTTY || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS ||
         error == EINVAL;
}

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
  char* data() { return bytes_ ? bytes_.get() : inline_; }
  const char* data() const { return bytes_ ? bytes_.get() : inline_; }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(char* bytes) const { std::free(bytes); }
  };
  // The lists and values of most files fit here, and take no memory from
  // the heap: a run that has allocated nothing yet would otherwise make
  // its first allocation, whose failure the C library does not survive
  // everywhere, in the middle of a replacement.
  static constexpr std::size_t INLINE = 512;
  char inline_[INLINE];
  std::unique_ptr<char, Free> bytes_;
  std::size_t room_ = INLINE, size_ = 0;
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
// The inode flags that chattr sets and that a file keeps as its own: no
// dump, synchronous, no access time, no copy on write (btrfs +C), no
// compression (+m), project inheritance and the like; not those that say
// how the file system has laid the file out (extents, inline data).
constexpr int OWN_FLAGS = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_IMMUTABLE_FL |
                          FS_APPEND_FL | FS_NODUMP_FL | FS_NOATIME_FL | FS_JOURNAL_DATA_FL |
                          FS_NOTAIL_FL | FS_DIRSYNC_FL | FS_TOPDIR_FL | FS_NOCOW_FL | FS_NOCOMP_FL |
                          FS_PROJINHERIT_FL
#ifdef FS_DAX_FL
                          | FS_DAX_FL
#endif
    ;

// A new file has the flags that its directory gives it, which are not
// always the old file's: it is given the old file's own, and loses those
// it took from its directory; where the system refuses that (another
// user's file, a flag that only root may set, a flag that a file system
// changes only while a file is empty), the old file keeps its flags by
// being written in place. A file system without such flags has none to
// lose.
Copied give_inode_flags(int from, int to) {
  // Flags that could not be read (an I/O error) cannot be given: the old
  // file, written in place, keeps them.
  int old_flags = 0, new_flags = 0;
  if (::ioctl(from, FS_IOC_GETFLAGS, &old_flags) != 0)
    return unsupported(errno) ? Copied::all : Copied::not_allowed;
  if (::ioctl(to, FS_IOC_GETFLAGS, &new_flags) != 0)
    return unsupported(errno) && (old_flags & OWN_FLAGS) == 0 ? Copied::all : Copied::not_allowed;
  if (((old_flags ^ new_flags) & OWN_FLAGS) == 0) return Copied::all;
  int wanted = (new_flags & ~OWN_FLAGS) | (old_flags & OWN_FLAGS);
  if (::ioctl(to, FS_IOC_SETFLAGS, &wanted) != 0) return refused_or_failed();
  // A file system may keep only some of them, or take the change in
  // silence.
  if (::ioctl(to, FS_IOC_GETFLAGS, &new_flags) != 0) return Copied::failed;
  return ((old_flags ^ new_flags) & OWN_FLAGS) == 0 ? Copied::all : Copied::not_allowed;
}
#else
Copied give_inode_flags(int, int) { return Copied::all; }
#endif

#if defined(__linux__) && defined(FS_IOC_FSGETXATTR)
// What FS_IOC_FSGETXATTR tells of a file besides its flags: its project
// (chproj, project quotas) and its extent-size hints (xfs extsize and
// cowextsize). The new file takes the old one's; where the system refuses
// or keeps some other, the old file is written in place. A file system
// that has no such attributes has none to lose.
constexpr unsigned HINT_FLAGS = FS_XFLAG_EXTSIZE | FS_XFLAG_COWEXTSIZE;

bool same_fs_attributes(const struct fsxattr& a, const struct fsxattr& b) {
  return a.fsx_projid == b.fsx_projid && a.fsx_extsize == b.fsx_extsize &&
         a.fsx_cowextsize == b.fsx_cowextsize && ((a.fsx_xflags ^ b.fsx_xflags) & HINT_FLAGS) == 0;
}

Copied give_fs_attributes(int from, int to) {
  struct fsxattr old {
  }, now{};
  if (::ioctl(from, FS_IOC_FSGETXATTR, &old) != 0)
    return unsupported(errno) ? Copied::all : Copied::not_allowed;
  const struct fsxattr none {};
  if (::ioctl(to, FS_IOC_FSGETXATTR, &now) != 0)
    return unsupported(errno) && same_fs_attributes(old, none) ? Copied::all : Copied::not_allowed;
  if (same_fs_attributes(old, now)) return Copied::all;
  struct fsxattr wanted = now;
  wanted.fsx_projid = old.fsx_projid;
  wanted.fsx_extsize = old.fsx_extsize;
  wanted.fsx_cowextsize = old.fsx_cowextsize;
  wanted.fsx_xflags = (now.fsx_xflags & ~HINT_FLAGS) | (old.fsx_xflags & HINT_FLAGS);
  if (::ioctl(to, FS_IOC_FSSETXATTR, &wanted) != 0) return refused_or_failed();
  if (::ioctl(to, FS_IOC_FSGETXATTR, &now) != 0) return Copied::failed;
  return same_fs_attributes(old, now) ? Copied::all : Copied::not_allowed;
}
#else
Copied give_fs_attributes(int, int) { return Copied::all; }
#endif

}  // namespace

Copied copy_attributes(int from, const struct stat& old, int to) {
  if (const Copied copied = give_inode_flags(from, to); copied != Copied::all) return copied;
  if (const Copied copied = give_fs_attributes(from, to); copied != Copied::all) return copied;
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
  return !unsupported(errno);
#else
  static_cast<void>(dir);
  return false;
#endif
}

}  // namespace tarnkey::platform
