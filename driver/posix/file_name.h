// Where a name leads, found from directories that the kernel opened. The
// directories on the way are opened by the kernel, which follows their
// links by its own rules at that moment; only a symbolic link that is the
// last part of a name is read here, and followed from the directory that
// holds it. The callers never trust what was found: they check that the
// name found in its directory is the file that the kernel itself found
// for the whole name, and look again just before they act on it.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "driver/posix/descriptor.h"

namespace tarnkey::platform {

/// A name's place: the directory that holds its last part, opened, and that
/// part; or a descriptor of this process.
struct Place {
  Descriptor directory;
  bool readable = false;  // false: opened only to work in it, and cannot be flushed
  std::string name;       // the last part, in `directory`
  int descriptor = -1;    // >= 0: the name is an entry of this process's descriptor directory
  // With LastLink::follow: whether the last part is there, and what it is,
  // as the search found it.
  bool exists = false;
  struct stat status;  // set where `exists`
};

/// Whether to follow a symbolic link that is the name's last part.
enum class LastLink { follow, keep };

/// Finds the place of `name`, relative to the current directory: its
/// directory part is opened (for reading where the user may, else only to
/// work in it); with LastLink::follow, a symbolic link that is its last part
/// is read and its text found from that directory in turn, at most 40
/// times. An entry of the directory that holds this process's descriptors
/// (the kernel's /proc/self/fd, by whatever name it was reached) is the
/// descriptor it names. Paths are taken apart and opened relative to the
/// directories found, never joined, so a chain of links is as long as the
/// kernel allows each of its parts. With LastLink::follow, the status of the
/// last part found is kept in the place. Returns 0, or the errno of the first
/// call that failed (EISDIR for a name that ends in "/", "." or "..";
/// ELOOP after 40 links), a failed look at the descriptor directories
/// included.
int find_place(std::string_view name, LastLink last, Place& place);

/// Whether two status records are of one file.
inline bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// Whether two places are the same name in the same directory. False for
/// descriptors, and where a directory cannot be looked at.
bool same_place(const Place& a, const Place& b);

}  // namespace tarnkey::platform
