// Writing the key file on POSIX systems: a temporary file in the target's
// directory, given the old file's owner, mode and attributes, flushed and
// renamed over the target, then the directory flushed; or, where that
// would lose something, a careful write in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "driver/platform.h"
#include "driver/posix/attributes.h"
#include "driver/posix/c_name.h"
#include "driver/posix/cleanup_signals.h"
#include "driver/posix/compat.h"
#include "driver/posix/descriptor.h"
#include "driver/posix/file_name.h"
#include "driver/posix/in_place.h"
#include "driver/posix/write_all.h"
#include "driver/temporary_name.h"

namespace tarnkey::platform {

namespace {

std::optional<WriteFailure> system_failure(int error) {
  return WriteFailure{WriteFailure::Kind::system, SystemError{error}};
}

std::optional<WriteFailure> result_of(int error) {
  if (error != 0) return system_failure(error);
  return std::nullopt;
}

constexpr WriteFailure OWN_SOURCE{WriteFailure::Kind::own_source};

// Whether `st` is the source: the file that was read, where it is a file
// at all (a pipe or a terminal cannot be written over).
bool is_source(const struct stat& st, const InputFile& source) {
  struct stat read {};
  return ::fstat(static_cast<int>(source.handle()), &read) == 0 && S_ISREG(read.st_mode) &&
         same_file(st, read);
}

// Where the source's name leads now, as place_of writes it; empty for
// standard input or where it cannot be told.
std::string place_of_source(const InputFile& source) {
  if (source.name() == "-" || source.name().empty()) return {};
  FollowedName followed;
  if (follow_name(CName(source.name()).c_str(), followed) != 0 || followed.descriptor >= 0)
    return {};
  struct stat directory {};
  if (::stat(CName(directory_of(followed.path)).c_str(), &directory) != 0) return {};
  return place_of(directory, last_part_of(followed.path));
}

// What a name is, as the system follows it.
struct Target {
  enum class Kind { descriptor, missing, directory, special, regular };
  Kind kind = Kind::missing;
  int descriptor = -1;        // Kind::descriptor
  std::string path;           // missing, regular: where the file is or is to be
  struct stat found {};       // special, regular: the file the system found
  bool through_link = false;  // regular: `path` came from reading links
};

int find_target(const char* name, Target& target) {
  struct stat st {};
  if (::lstat(name, &st) != 0) {
    if (errno != ENOENT) return errno;
    target.path = name;
    return 0;
  }
  if (S_ISLNK(st.st_mode)) {
    FollowedName followed;
    if (const int error = follow_name(name, followed)) return error;
    if (followed.descriptor >= 0) {
      target.kind = Target::Kind::descriptor;
      target.descriptor = followed.descriptor;
      return 0;
    }
    // The system follows the links once more, with its own rules: it
    // refuses a link that this user may not follow.
    if (::stat(name, &st) != 0) {
      if (errno != ENOENT) return errno;
      target.path = std::move(followed.path);  // a dangling link: create what it names
      return 0;
    }
    target.path = std::move(followed.path);
    target.through_link = true;
  } else {
    target.path = name;
  }
  target.found = st;
  target.kind = S_ISDIR(st.st_mode)   ? Target::Kind::directory
                : S_ISREG(st.st_mode) ? Target::Kind::regular
                                      : Target::Kind::special;
  return 0;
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
  enum class Step { done, in_place, own_source, failed };
  Step step;
  int error = 0;  // Step::failed
};

// Replaces the file `at` through a temporary file. `old` is the file being
// replaced, open, with its status; null for a new one. Step::in_place means
// that nothing was changed, but the old file can only be written in place.
Replacement replace(Located& at, Descriptor* old, const struct stat* old_status,
                    std::span<const unsigned char> bytes, const InputFile& source) {
  using Step = Replacement::Step;
  const int dir = at.directory.get();
  TemporaryNames::Name temporary;
  Descriptor file;
  {
    // A new file follows the umask and the directory's default access
    // list; one that replaces another is only its writer's until it has
    // the old file's owner, attributes and mode.
    SignalHold hold;
    file.reset(create_temporary(dir, temporary, old != nullptr ? 0600 : 0666));
    if (file.valid()) set_pending_temporary(dir, temporary.data());
  }
  if (!file.valid()) {
    const int error = errno;
    // A directory that takes no new file (no write permission, no room for
    // one more entry) leaves the old file to be written in place.
    if (old != nullptr && (error == EACCES || error == EPERM || error == ENOSPC || error == EDQUOT))
      return {Step::in_place};
    return {Step::failed, error};
  }
  const auto give_up = [&](Replacement result) {
    SignalHold hold;
    ::unlinkat(dir, temporary.data(), 0);
    set_pending_temporary(-1, nullptr);
    return result;
  };

  bool started = false;
  if (const int error = write_from_start(file.get(), bytes, started))
    return give_up({Step::failed, error});
  if (old != nullptr) {
    switch (copy_attributes(old->get(), *old_status, file.get())) {
      case Copied::all:
        break;
      case Copied::not_allowed:
        return give_up({Step::in_place});
      case Copied::failed:
        return give_up({Step::failed, errno});
    }
  }
  if (::fsync(file.get()) != 0) return give_up({Step::failed, errno});
  if (const int error = file.close()) return give_up({Step::failed, error});

  // The target is looked at again just before the move: the source may
  // have been moved to its name meanwhile.
  struct stat now {};
  if (::fstatat(dir, at.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && is_source(now, source))
    return give_up({Step::own_source});
  int error = 0;
  {
    // Held, so that a signal finds the temporary file under its name or
    // gone, never renamed and still to be removed.
    SignalHold hold;
    if (::renameat(dir, temporary.data(), dir, at.name.c_str()) != 0) {
      error = errno;
      ::unlinkat(dir, temporary.data(), 0);
    }
    set_pending_temporary(-1, nullptr);
  }
  // The system moves no file over a bind-mounted one (EBUSY), nor over
  // another user's file in a sticky directory (EPERM).
  if (error != 0 && old != nullptr && (error == EBUSY || error == EPERM)) return {Step::in_place};
  if (error != 0) return {Step::failed, error};
  // The rename is only durable once the directory is on disk too.
  if (at.readable && ::fsync(dir) != 0) return {Step::failed, errno};
  return {Step::done};
}

std::optional<WriteFailure> outcome_of(const Replacement& replaced, Descriptor* old,
                                       std::span<const unsigned char> bytes) {
  switch (replaced.step) {
    case Replacement::Step::done:
      return std::nullopt;
    case Replacement::Step::own_source:
      return OWN_SOURCE;
    case Replacement::Step::failed:
      return system_failure(replaced.error);
    case Replacement::Step::in_place:
      break;
  }
  return result_of(write_regular_in_place(*old, bytes));
}

std::optional<WriteFailure> write_to_descriptor(int fd, std::span<const unsigned char> bytes,
                                                const InputFile& source) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && is_source(st, source)) return OWN_SOURCE;
  return result_of(write_to_stream(fd, bytes));
}

std::optional<WriteFailure> write_new(const std::string& path, std::span<const unsigned char> bytes,
                                      const InputFile& source) {
  Located at;
  if (const int error = locate(path, at)) return system_failure(error);
  return outcome_of(replace(at, nullptr, nullptr, bytes, source), nullptr, bytes);
}

// A device, a FIFO or a terminal: opened and written as it is. `changed`
// is set when the name turns out to be a regular file after all.
std::optional<WriteFailure> write_special(const char* name, std::span<const unsigned char> bytes,
                                          bool& changed) {
  Descriptor file(::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (!file.valid()) return system_failure(errno);
  struct stat st {};
  if (::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode)) {
    changed = true;
    return std::nullopt;
  }
  const int error = write_to_stream(file.get(), bytes);
  const int closed = file.close();
  return result_of(error != 0 ? error : closed);
}

// An existing regular file. `changed` is set when it is no longer the file
// that was found, as when another run has just replaced it.
std::optional<WriteFailure> write_regular(const Target& target,
                                          std::span<const unsigned char> bytes,
                                          const InputFile& source, bool& changed) {
  Located at;
  if (const int error = locate(target.path, at)) return system_failure(error);
  // Opened by its own name in its directory, for reading too where the
  // user may (a reservation on some file systems reads the file). One that
  // the user may not write stays refused.
  const int dir = at.directory.get();
  const char* const name = at.name.c_str();
  constexpr int flags = O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  Descriptor file(::openat(dir, name, O_RDWR | flags));
  if (!file.valid() && errno == EACCES) file.reset(::openat(dir, name, O_WRONLY | flags));
  if (!file.valid()) {
    if (errno != ELOOP) return system_failure(errno);
    changed = true;  // a link now stands where the file was
    return std::nullopt;
  }
  struct stat old {};
  if (::fstat(file.get(), &old) != 0) return system_failure(errno);
  if (!S_ISREG(old.st_mode) || (target.through_link && !same_file(old, target.found))) {
    changed = true;
    return std::nullopt;
  }
  if (is_source(old, source)) return OWN_SOURCE;
  struct stat directory {};
  if (::fstat(dir, &directory) == 0 && place_of(directory, at.name) == place_of_source(source))
    return OWN_SOURCE;
  // Every name of a hard-linked file must see the new key file; a
  // directory that cannot be read cannot be flushed after a rename.
  if (old.st_nlink > 1 || !at.readable) return result_of(write_regular_in_place(file, bytes));
  return outcome_of(replace(at, &file, &old, bytes, source), &file, bytes);
}

}  // namespace

std::optional<WriteFailure> replace_file(std::string_view name,
                                         std::span<const unsigned char> bytes,
                                         const InputFile& source) {
  prepare_cleanup_signals();
  if (name.empty()) return system_failure(ENOENT);
  if (name == "-") return write_to_descriptor(STDOUT_FILENO, bytes, source);
  const CName given(name);
  // Another run may replace the file between looking and opening; each
  // time the file is looked at anew.
  for (int attempt = 0; attempt < 16; ++attempt) {
    Target target;
    if (const int error = find_target(given.c_str(), target)) return system_failure(error);
    bool changed = false;
    std::optional<WriteFailure> failure;
    switch (target.kind) {
      case Target::Kind::descriptor:
        return write_to_descriptor(target.descriptor, bytes, source);
      case Target::Kind::directory:
        return system_failure(EISDIR);
      case Target::Kind::missing:
        return write_new(target.path, bytes, source);
      case Target::Kind::special:
        failure = write_special(given.c_str(), bytes, changed);
        break;
      case Target::Kind::regular:
        failure = write_regular(target, bytes, source, changed);
        break;
    }
    if (!changed) return failure;
  }
  return system_failure(EAGAIN);
}

}  // namespace tarnkey::platform
