#include "driver/posix/file_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>

#include "driver/posix/c_name.h"
#include "driver/posix/compat.h"
#include "vocabulary/message_text.h"

namespace tarnkey::platform {

namespace {

// Whether `directory` is the one that names the process's descriptors.
bool is_descriptor_directory(std::string_view directory) {
  struct stat st {};
  if (::stat(CName(directory).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  for (const char* names : {"/proc/self/fd", "/dev/fd"}) {
    struct stat known {};
    if (::stat(names, &known) == 0 && same_file(st, known)) return true;
  }
  return false;
}

// The descriptor that `text` names, if it is a number a descriptor can have.
int descriptor_number(std::string_view text) {
  int number = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < 0)
    return -1;
  return number;
}

}  // namespace

std::string_view directory_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string_view last_part_of(std::string_view path) {
  return path.substr(path.rfind('/') + 1);  // npos + 1 is 0: no slash
}

int follow_name(const char* name, FollowedName& followed) {
  std::string current = name;
  std::array<char, 4096> first;  // room for any link target most systems allow
  std::string longer;
  for (int hops = 0; hops <= 40; ++hops) {
    if (const int number = descriptor_number(last_part_of(current));
        number >= 0 && is_descriptor_directory(directory_of(current))) {
      followed.descriptor = number;
      return 0;
    }
    char* target = first.data();
    std::size_t room = first.size();
    ssize_t n;
    while ((n = ::readlink(current.c_str(), target, room)) == static_cast<ssize_t>(room)) {
      longer.resize(room * 2);
      target = longer.data();
      room = longer.size();
    }
    if (n < 0) {
      if (errno != EINVAL && errno != ENOENT) return errno;
      followed.path = std::move(current);  // no link, or nothing there
      return 0;
    }
    const std::string_view link(target, static_cast<std::size_t>(n));
    current = link[0] == '/' ? std::string(link)
                             : std::string(directory_of(current)).append(1, '/').append(link);
  }
  return ELOOP;
}

int locate(std::string_view path, Located& located) {
  const CName directory(directory_of(path));
  located.name = last_part_of(path);
  located.directory.reset(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  located.readable = located.directory.valid();
  // A directory that may be written but not read (mode 0733) can still
  // take a new file.
  if (!located.readable && errno == EACCES && O_SEARCH_DIRECTORY != 0)
    located.directory.reset(
        ::open(directory.c_str(), O_SEARCH_DIRECTORY | O_DIRECTORY | O_CLOEXEC));
  return located.directory.valid() ? 0 : errno;
}

std::string place_of(const struct stat& directory, std::string_view name) {
  std::string place = number_text(directory.st_dev);
  place += ':';
  append_number(place, directory.st_ino);
  place += '/';
  return place.append(name);
}

}  // namespace tarnkey::platform
