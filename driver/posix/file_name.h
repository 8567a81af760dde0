// Where a name leads: through its symbolic links to a descriptor that the
// process holds, or to a directory and a last name in it. The system's own
// following of links (stat, open) decides whether a link may be followed;
// these functions only find the name that it led to, and the callers check
// that it is the same file.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/posix/descriptor.h"

namespace tarnkey::platform {

/// What the links of a name's last part lead to.
struct FollowedName {
  int descriptor = -1;  // >= 0: a name of this descriptor, such as /dev/stdout
  std::string path;     // otherwise: a path whose last part is no link, or nothing
};

/// Follows the symbolic links of the last part of `name` (the system
/// follows those in the directories on the way). A name in /proc/self/fd or
/// /dev/fd, reached directly or through links, is the descriptor it names.
/// Returns 0, or the errno of a link that cannot be read (ELOOP after 40).
int follow_name(const char* name, FollowedName& followed);

/// The directory part of `path`: everything before its last slash; "." or
/// "/" where that leaves nothing.
std::string_view directory_of(std::string_view path);
/// The last part of `path`, after its last slash.
std::string_view last_part_of(std::string_view path);

/// A directory, opened, and a name in it.
struct Located {
  Descriptor directory;
  bool readable = false;  // false: opened only to work in it, and cannot be flushed
  std::string name;
};

/// Opens the directory of `path`, for reading where the user may, else only
/// to create and rename in it. Returns 0 or the errno.
int locate(std::string_view path, Located& located);

/// Whether two status records are of one file.
inline bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// A name in a directory, as a text that is equal for equal places: the
/// directory's device and number, and the name.
std::string place_of(const struct stat& directory, std::string_view name);

}  // namespace tarnkey::platform
