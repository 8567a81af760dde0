#include "driver/posix/file_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "driver/posix/c_name.h"
#include "driver/posix/compat.h"

namespace tarnkey::platform {

namespace {

// The descriptor that `text` names, if it is a number a descriptor can have.
int descriptor_number(std::string_view text) {
  int number = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < 0)
    return -1;
  return number;
}

// Whether the open directory `dir` is the one in which the kernel lists
// this process's descriptors. The kernel has one for the process and one
// for each thread (/proc/thread-self/fd, /proc/self/task/TID/fd); a single
// thread's is the same directory as /proc/thread-self/fd. /dev/fd is its
// own file system on some systems. A system may lack any of them; a look
// that fails otherwise leaves the question open, and is returned as its
// errno: taken for "no", it would replace the file that the descriptor
// holds.
int is_own_descriptor_directory(int dir, bool& is) {
  is = false;
  struct stat st {};
  if (::fstat(dir, &st) != 0) return errno;
  for (const char* names : {"/proc/self/fd", "/proc/thread-self/fd", "/dev/fd"}) {
    struct stat known {};
    if (::stat(names, &known) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return errno;
    }
    if (same_file(st, known)) {
      is = true;
      return 0;
    }
  }
  return 0;
}

// Opens the directory `path` relative to `base`, for reading where the
// user may, else only to create and rename in it (a directory of mode
// 0733 can still take a new file).
int open_directory(int base, const char* path, Place& place) {
  place.directory.reset(::openat(base, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  place.readable = place.directory.valid();
  if (!place.readable && errno == EACCES && O_SEARCH_DIRECTORY != 0)
    place.directory.reset(::openat(base, path, O_SEARCH_DIRECTORY | O_DIRECTORY | O_CLOEXEC));
  return place.directory.valid() ? 0 : errno;
}

// The text of the link `name` in `dir`, or the errno of the read.
int read_link(int dir, const char* name, std::string& text) {
  text.resize(128);
  for (;;) {
    const ssize_t n = ::readlinkat(dir, name, text.data(), text.size());
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return 0;
    }
    text.resize(text.size() * 2);  // perhaps cut: read it again with more room
  }
}

}  // namespace

int find_place(std::string_view name, LastLink last, Place& place) {
  std::string text;  // the text of the last link followed
  std::string_view current = name;
  int base = AT_FDCWD;
  Place held;  // the directory that `current` is relative to
  for (int links = 0;; ++links) {
    const std::size_t slash = current.rfind('/');
    const std::string_view part = current.substr(slash + 1);  // npos + 1 is 0: no slash
    if (part.empty() || part == "." || part == "..") return EISDIR;
    const std::string_view directory = slash == std::string_view::npos ? "."
                                       : slash == 0                    ? "/"
                                                                       : current.substr(0, slash);
    if (const int error = open_directory(base, CName(directory).c_str(), place)) return error;
    place.name.assign(part);
    if (const int number = descriptor_number(part); number >= 0) {
      bool is = false;
      if (const int error = is_own_descriptor_directory(place.directory.get(), is)) return error;
      if (is) {
        place.descriptor = number;
        return 0;
      }
    }
    if (last == LastLink::keep) return 0;
    struct stat& st = place.status;
    if (::fstatat(place.directory.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return 0;  // nothing there yet
      return errno;
    }
    place.exists = !S_ISLNK(st.st_mode);
    if (place.exists) return 0;
    if (links == 40) return ELOOP;
    std::string next;
    if (const int error = read_link(place.directory.get(), place.name.c_str(), next)) return error;
    // The link's text is found from the directory that holds the link.
    held = std::move(place);
    place = Place{};
    base = held.directory.get();
    text = std::move(next);
    current = text;
  }
}

bool same_place(const Place& a, const Place& b) {
  struct stat first {
  }, second{};
  return a.descriptor < 0 && b.descriptor < 0 && a.name == b.name && a.directory.valid() &&
         b.directory.valid() && ::fstat(a.directory.get(), &first) == 0 &&
         ::fstat(b.directory.get(), &second) == 0 && same_file(first, second);
}

}  // namespace tarnkey::platform
