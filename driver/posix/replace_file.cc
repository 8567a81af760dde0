// Writing the key file on POSIX systems: a temporary file in the target's
// directory, given the old file's owner, mode and attributes, flushed and
// renamed over the target, then the directory flushed; or, where that
// would lose something, a careful write in place.
//
// The kernel decides what the name is: it follows the whole name by its own
// rules (a link that it would not follow for this user is refused as it
// refuses it), and the directory and last part found for the name must
// hold that very file, when it is opened and again just before the rename.
// A name that did not exist is only ever created, never written over.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

#include "driver/platform.h"
#include "driver/posix/attributes.h"
#include "driver/posix/c_name.h"
#include "driver/posix/cleanup_signals.h"
#include "driver/posix/compat.h"
#include "driver/posix/descriptor.h"
#include "driver/posix/file_name.h"
#include "driver/posix/in_place.h"
#include "driver/posix/source_identity.h"
#include "driver/posix/standard_descriptors.h"
#include "driver/posix/write_all.h"
#include "driver/temporary_name.h"

namespace tarnkey::platform {

namespace {

using Failure = std::optional<WriteFailure>;

Failure system_failure(int error) {
  return WriteFailure{WriteFailure::Kind::system, SystemError{error}};
}

Failure result_of(int error) {
  if (error != 0) return system_failure(error);
  return std::nullopt;
}

constexpr WriteFailure OWN_SOURCE{WriteFailure::Kind::own_source};

// Whether `at` is where the source's name leads now: an editor may have
// saved the source anew, as a new file under the old name, or may be about
// to. Standard input has no name. On FAT through FUSE, another spelling of
// the source's name is its place too.
bool is_place_of_source(const Place& at, const InputFile& source) {
  if (source.name() == "-" || source.name().empty()) return false;
  Place place;
  return find_place(source.name(), LastLink::follow, place) == 0 &&
         (same_place(place, at) || may_be_spelling_of(at, place));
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

// Where the file system can neither rename without replacing nor make a
// second link (FAT), the name is taken first, by creating it as an empty
// file of our own, which the new file then replaces. Returns 0, EEXIST
// where something has the name, or the errno.
int rename_over_placeholder(int dir, const char* from, const char* to) {
  Descriptor placeholder(
      ::openat(dir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!placeholder.valid()) return errno;
  struct stat made {
  }, there{};
  const bool known = ::fstat(placeholder.get(), &made) == 0;
  int error = known ? 0 : errno;
  // Another file has taken its place meanwhile: not ours to remove. A look
  // that fails tells nothing; the placeholder that was just made is taken
  // to be there, as it was a moment ago, and the rename goes on, lest a
  // failed look leave an empty key file.
  if (error == 0 && ::fstatat(dir, to, &there, AT_SYMLINK_NOFOLLOW) == 0 && !same_file(made, there))
    return EEXIST;
  if (error == 0 && ::renameat(dir, from, dir, to) != 0) error = errno;
  // Only what is still the placeholder goes, an empty file: another run may
  // have replaced it with its own key file meanwhile, as an old file, and
  // said so. Where the placeholder could not be looked at, the empty file
  // at its name, made a moment ago, is taken for it.
  if (error != 0 && ::fstatat(dir, to, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(there.st_mode) && there.st_size == 0 && (!known || same_file(made, there)))
    ::unlinkat(dir, to, 0);
  const int closed = placeholder.close();
  return error != 0 ? error : closed;
}

// Moves `from` to `to` in `dir` where nothing has that name; EEXIST where
// something has. Where the file system cannot rename so, a new link, which
// fails on a name that is taken, does it, and where it has no links
// either, a placeholder. No temporary name is left as a second name of
// the key file: where the old name cannot be removed after the link, the
// new one goes again and the run fails.
int rename_without_replacing(int dir, const char* from, const char* to) {
#if TARNKEY_HAVE_RENAMEAT2
  if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  if (::linkat(dir, from, dir, to, 0) != 0) {
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    return rename_over_placeholder(dir, from, to);
  }
  if (::unlinkat(dir, from, 0) == 0) return 0;
  const int error = errno;
  struct stat linked {
  }, temporary{};
  if (::fstatat(dir, to, &linked, AT_SYMLINK_NOFOLLOW) == 0 &&
      ::fstatat(dir, from, &temporary, AT_SYMLINK_NOFOLLOW) == 0 && same_file(linked, temporary))
    ::unlinkat(dir, to, 0);
  return error;
}

// The temporary file of a replacement, from its creation to its rename: by
// every other way out, an early return or an exception, it is removed.
// Signals are held all that time, so that none ends the run in between.
class PendingTemporary {
 public:
  explicit PendingTemporary(int dir) : dir_(dir) {}
  PendingTemporary(const PendingTemporary&) = delete;
  PendingTemporary& operator=(const PendingTemporary&) = delete;
  ~PendingTemporary() {
    if (pending_) ::unlinkat(dir_, name_.data(), 0);
  }

  /// Creates it with `mode` less the umask; returns its descriptor, or -1
  /// with errno set.
  int create(mode_t mode) {
    const int fd = create_temporary(dir_, name_, mode);
    pending_ = fd >= 0;
    return fd;
  }

  /// Renames it to `target`, over what is there where `replace`, else only
  /// where nothing is. Returns 0 or the errno; it stays pending on failure.
  int move_to(const char* target, bool replace) {
    const int error = replace ? (::renameat(dir_, name_.data(), dir_, target) == 0 ? 0 : errno)
                              : rename_without_replacing(dir_, name_.data(), target);
    pending_ = error != 0;
    return error;
  }

 private:
  int dir_;
  TemporaryNames::Name name_{};
  bool pending_ = false;
};

struct Replacement {
  enum class Step { done, in_place, own_source, changed, failed };
  Step step;
  int error = 0;  // Step::failed
};

// Replaces the file `at` through a temporary file. `old` is the file being
// replaced, open, with its status; null for a new one, which must not
// replace anything that has appeared meanwhile. Step::in_place means that
// nothing was changed, but the old file can only be written in place;
// Step::changed that the name no longer holds what it held.
Replacement replace(Place& at, Descriptor* old, const struct stat* old_status,
                    std::span<const unsigned char> bytes, const InputFile& source) {
  using Step = Replacement::Step;
  const int dir = at.directory.get();
  // A signal waits until the temporary file is renamed or gone; one that
  // comes before the rename leaves the old file, as below.
  SignalHold hold;
  // A new file follows the umask and the directory's default access list;
  // one that replaces another is only its writer's until it has the old
  // file's owner, attributes and mode.
  PendingTemporary temporary(dir);
  Descriptor file(temporary.create(old != nullptr ? 0600 : 0666));
  if (!file.valid()) {
    const int error = errno;
    // A directory that takes no new file (no write permission, no room for
    // one more entry, a read-only mount with a writable file bound into
    // it) leaves the old file to be written in place.
    if (old != nullptr &&
        (error == EACCES || error == EPERM || error == ENOSPC || error == EDQUOT || error == EROFS))
      return {Step::in_place};
    return {Step::failed, error};
  }
  // A file system that is full, or a quota that is used up, may take the
  // old file's bytes in its own blocks where it takes no new ones: the
  // temporary file goes, and the old file is written in place, which
  // fails before any byte changes where even that has no room.
  const auto failed = [old](int error) -> Replacement {
    if (old != nullptr && (error == ENOSPC || error == EDQUOT)) return {Step::in_place};
    return {Step::failed, error};
  };
  bool started = false;
  if (const int error = write_from_start(file.get(), bytes, started)) return failed(error);
  if (old != nullptr) {
    switch (copy_attributes(old->get(), *old_status, file.get())) {
      case Copied::all:
        break;
      case Copied::not_allowed:
        return {Step::in_place};
      case Copied::failed:
        return failed(errno);
    }
  }
  if (::fsync(file.get()) != 0) return failed(errno);
  if (const int error = file.close()) return failed(error);

  // The name is looked at again just before the move: the source may have
  // been saved to it, or another file put there, meanwhile.
  if (is_place_of_source(at, source)) return {Step::own_source};
  struct stat now {};
  const bool taken = ::fstatat(dir, at.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
  // What has appeared where nothing was is looked at anew, as any file is.
  if (old != nullptr ? !taken || !same_file(now, *old_status) : taken) return {Step::changed};
  if (old != nullptr && is_source(old->get(), now, source)) return {Step::own_source};
  // The run is to end: the old file stays as it was.
  if (SignalHold::any_waiting()) return {Step::failed, EINTR};
  const int error = temporary.move_to(at.name.c_str(), old != nullptr);
  if (error == EEXIST && old == nullptr) return {Step::changed};
  // The system moves no file over a bind-mounted one (EBUSY), nor over
  // another user's file in a sticky directory (EPERM).
  if (old != nullptr && (error == EBUSY || error == EPERM)) return {Step::in_place};
  if (error != 0) return {Step::failed, error};
  // The rename is only durable once the directory is on disk too.
  if (at.readable && ::fsync(dir) != 0) return {Step::failed, errno};
  return {Step::done};
}

Failure closed_output(int fd) {
  return WriteFailure{WriteFailure::Kind::closed_output, SystemError{}, fd};
}

Failure write_to_descriptor(int fd, std::span<const unsigned char> bytes, const InputFile& source,
                            Content content) {
  if (was_closed_at_start(fd)) return closed_output(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return system_failure(errno);
  if (S_ISREG(st.st_mode) && is_source(fd, st, source)) return OWN_SOURCE;
  if (content == Content::key_file && ::isatty(fd))
    return WriteFailure{WriteFailure::Kind::terminal};
  return result_of(write_to_stream(fd, S_ISREG(st.st_mode), bytes));
}

// Whether the last part of `name` is a link of the kernel's process
// directory (/proc), which leads to what a process holds open, whatever
// its text says. False where it cannot be told.
bool is_descriptor_link(const char* name) {
#if defined(__linux__)
  Place at;
  struct stat st {};
  struct statfs fs {};
  return find_place(name, LastLink::keep, at) == 0 && at.descriptor < 0 &&
         ::fstatat(at.directory.get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(st.st_mode) && ::fstatfs(at.directory.get(), &fs) == 0 &&
         fs.f_type == 0x9FA0;  // procfs
#else
  static_cast<void>(name);
  return false;
#endif
}

// Removes the empty file `made` that this run created under `name`, where
// the name still leads to it and it is still empty.
void remove_made(const char* name, const struct stat& made) {
  struct stat st {};
  Place at;
  if (::stat(name, &st) != 0 || !same_file(st, made) || st.st_size != 0 ||
      find_place(name, LastLink::follow, at) != 0 || at.descriptor >= 0)
    return;
  if (at.exists && same_file(at.status, made) && at.status.st_size == 0)
    ::unlinkat(at.directory.get(), at.name.c_str(), 0);
}

// What an open, a look or a write came to: finished, with its failure if
// any, or the name leads elsewhere now and is looked at anew.
struct Outcome {
  // Finished, with `why` it failed, if it did.
  Outcome(Failure why) : failure(std::move(why)) {}  // NOLINT(google-explicit-constructor)
  Outcome(WriteFailure why) : failure(why) {}        // NOLINT(google-explicit-constructor)
  static Outcome written() { return Failure(); }
  static Outcome look_again() {
    Outcome outcome = written();
    outcome.again = true;
    return outcome;
  }
  Failure failure;
  bool again = false;
};

// Opens `name`, which the kernel found as `found`, as the shell's `>`
// would (O_CREAT: the kernel refuses such an open of another user's file
// or FIFO in a sticky directory, with fs.protected_regular or
// fs.protected_fifos on, as it refuses the shell), but without cutting it:
// a regular file for reading and writing where the user may (some file
// systems read a file to reserve room in it), else for writing; a FIFO or
// a device only for writing, so that a FIFO waits for its reader. Returns
// the descriptor, or an invalid one and what happened: the failed open's
// error, or Outcome::look_again where something else than `found` is there
// now; an empty file that the open created, because the name had gone, is
// removed again.
Descriptor open_as_the_shell(int dir, const char* name, const struct stat& found, int flags,
                             Outcome& otherwise) {
  flags |= O_CREAT | O_NOCTTY | O_CLOEXEC;
  Descriptor file;
  if (S_ISREG(found.st_mode)) file.reset(::openat(dir, name, O_RDWR | flags, 0666));
  if (!file.valid() && (!S_ISREG(found.st_mode) || errno == EACCES))
    file.reset(::openat(dir, name, O_WRONLY | flags, 0666));
  if (!file.valid()) {
    // A link has taken the place of a file opened without following one,
    // or the directory has gone.
    const bool gone = errno == ENOENT || (errno == ELOOP && (flags & O_NOFOLLOW) != 0);
    otherwise = gone ? Outcome::look_again() : system_failure(errno);
    return file;
  }
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) {
    otherwise = system_failure(errno);
    return Descriptor();
  }
  if (same_file(st, found)) return file;
  otherwise = Outcome::look_again();
  if (S_ISREG(st.st_mode) && st.st_size == 0 && st.st_uid == ::geteuid()) {
    struct stat there {};
    if ((flags & O_NOFOLLOW) == 0)
      remove_made(name, st);  // where the links that the open followed lead
    else if (::fstatat(dir, name, &there, AT_SYMLINK_NOFOLLOW) == 0 && same_file(there, st))
      ::unlinkat(dir, name, 0);
  }
  return Descriptor();
}

// One run's write of `bytes` to the name: each look at the name, and the
// write it leads to. The name is looked at anew where what it leads to
// changes between the look and the write.
class NameWrite {
 public:
  NameWrite(const char* name, std::span<const unsigned char> bytes, const InputFile& source,
            Content content)
      : name_(name), bytes_(bytes), source_(source), content_(content) {}

  /// Writes, looking at the name up to 16 times; returns the failure.
  Failure run() {
    for (int attempt = 0; attempt < 16; ++attempt) {
      Outcome outcome = look_and_write();
      if (!outcome.again) {
        if (outcome.failure && made_) remove_made(name_, *made_);
        return outcome.failure;
      }
    }
    if (made_) remove_made(name_, *made_);
    return system_failure(EAGAIN);
  }

 private:
  // One look at the name and the write it leads to.
  Outcome look_and_write() {
    // The kernel follows the whole name, by its rules for this user.
    struct stat found {};
    if (::stat(name_, &found) != 0) {
      if (errno != ENOENT) return system_failure(errno);
      return write_missing();
    }
    if (S_ISDIR(found.st_mode)) return system_failure(EISDIR);
    Place at;
    const int error = find_place(name_, LastLink::follow, at);
    if (error == 0 && at.descriptor >= 0) {
      struct stat held {};
      if (::fstat(at.descriptor, &held) != 0 || !same_file(held, found))
        return Outcome::look_again();
      return write_to_descriptor(at.descriptor, bytes_, source_, content_);
    }
    // Another process's descriptor (/proc/PID/fd/N) of a file whose name
    // is gone, or is another file's now: the link's text is no path to
    // follow, and the kernel's open of the link is what `>` opens.
    if (S_ISREG(found.st_mode) &&
        (found.st_nlink == 0 || error != 0 || !at.exists || !same_file(at.status, found)) &&
        is_descriptor_link(name_))
      return write_unnamed(found);
    if (error != 0) return system_failure(error);
    if (!S_ISREG(found.st_mode)) return write_special(found);
    if (found.st_nlink == 0) return write_unnamed(found);
    if (!at.exists || !same_file(at.status, found)) return Outcome::look_again();
    return write_regular(at, found);
  }

  // A name that the kernel found missing. Where nothing has its last part,
  // the key file is created there; where that part is a link (the user's
  // own, since the kernel would follow it), the kernel creates the file the
  // link names, as the shell's `>` would, and that empty file is then
  // replaced like any other. From that creation on the signals are held,
  // so that the run never ends with the empty file standing.
  Outcome write_missing() {
    Place at;
    if (const int error = find_place(name_, LastLink::keep, at)) return system_failure(error);
    if (at.descriptor >= 0) {
      if (was_closed_at_start(at.descriptor)) return closed_output(at.descriptor);
      return system_failure(EBADF);  // a descriptor that is not open
    }
    const int dir = at.directory.get();
    struct stat st {};
    if (::fstatat(dir, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISLNK(st.st_mode)) return Outcome::look_again();  // it has just appeared
      if (!made_hold_) made_hold_.emplace();
      Descriptor file(
          ::openat(dir, at.name.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666));
      // A link into a directory that does not exist fails as the shell's
      // `>` does; looking again would find the same.
      if (!file.valid()) return system_failure(errno);
      if (::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) made_ = st;
      if (const int error = file.close()) return system_failure(error);
      return Outcome::look_again();
    }
    if (errno != ENOENT) return system_failure(errno);
    if (is_append_only_directory(dir)) return write_new_in_append_only(at);
    // The source's name is compared just before the rename, which is the
    // first change that anyone could see.
    return outcome_of(replace(at, nullptr, nullptr, bytes_, source_), nullptr);
  }

  // A directory that keeps every name it is given (chattr +a) cannot lose
  // a temporary name: a new key file is made there without a name, whole,
  // and then linked in under its own. Where the file system cannot make a
  // file without a name, the name is created and written as the shell's
  // `>` would.
  Outcome write_new_in_append_only(Place& at) {
    const int dir = at.directory.get();
    const char* const name = at.name.c_str();
    SignalHold hold;
    Descriptor file(::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (!file.valid()) {
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return system_failure(errno);
      file.reset(::openat(dir, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (!file.valid()) return errno == EEXIST ? Outcome::look_again() : system_failure(errno);
      return write_regular_in_place(file, bytes_);
    }
    bool started = false;
    if (const int error = write_from_start(file.get(), bytes_, started))
      return system_failure(error);
    if (::fsync(file.get()) != 0) return system_failure(errno);
    if (is_place_of_source(at, source_)) return OWN_SOURCE;
    if (SignalHold::any_waiting()) return system_failure(EINTR);
    // Linked by the kernel's name of the descriptor, which needs no
    // privilege; where /proc is missing, by the descriptor itself.
    char own[40];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", file.get());
    if (::linkat(AT_FDCWD, own, dir, name, AT_SYMLINK_FOLLOW) != 0 &&
        (errno != ENOENT || ::linkat(file.get(), "", dir, name, AT_EMPTY_PATH) != 0))
      return errno == EEXIST ? Outcome::look_again() : system_failure(errno);
    if (const int error = file.close()) return system_failure(error);
    if (at.readable && ::fsync(dir) != 0) return system_failure(errno);
    return Outcome::written();
  }

  // A device, a FIFO or a terminal that the kernel found as `found`:
  // opened as the shell's `>` opens it, and written as it is. A terminal,
  // by whatever name (/dev/tty, /dev/pts/N), takes no key file, as
  // standard output on one takes none.
  Outcome write_special(const struct stat& found) {
    Outcome otherwise = Outcome::written();
    Descriptor file = open_as_the_shell(AT_FDCWD, name_, found, 0, otherwise);
    if (!file.valid()) return otherwise;
    if (content_ == Content::key_file && ::isatty(file.get()))
      return WriteFailure{WriteFailure::Kind::terminal};
    const int error = write_to_stream(file.get(), false, bytes_);
    const int closed = file.close();
    return result_of(error != 0 ? error : closed);
  }

  // A regular file that the kernel found by the name but that has no name
  // of its own any more: another process's descriptor of a removed file
  // (/proc/PID/fd/N). The shell's `>` writes to it; so does this, in place,
  // since there is no name to rename a new file to.
  Outcome write_unnamed(const struct stat& found) {
    Outcome otherwise = Outcome::written();
    Descriptor file = open_as_the_shell(AT_FDCWD, name_, found, 0, otherwise);
    if (!file.valid()) return otherwise;
    if (is_source(file.get(), found, source_)) return OWN_SOURCE;
    return write_regular_in_place(file, bytes_);
  }

  // The regular file `found`, which is the last part of `at`.
  Outcome write_regular(Place& at, const struct stat& found) {
    // Opened by its own name in its directory, for reading too where the
    // user may (a reservation on some file systems reads the file). One
    // that the user may not write stays refused.
    const int dir = at.directory.get();
    Outcome otherwise = Outcome::written();
    Descriptor file = open_as_the_shell(dir, at.name.c_str(), found, O_NOFOLLOW, otherwise);
    if (!file.valid()) return otherwise;
    struct stat old {};
    if (::fstat(file.get(), &old) != 0) return system_failure(errno);
    // The names first: on FAT through FUSE, reading a file through one
    // spelling after the source was saved through another can leave the
    // daemon spinning.
    if (is_place_of_source(at, source_) || is_source(file.get(), old, source_)) return OWN_SOURCE;
    // Every name of a hard-linked file must see the new key file; a
    // directory that cannot be read cannot be flushed after a rename, and
    // one that keeps every name would keep the temporary one.
    if (old.st_nlink > 1 || !at.readable || is_append_only_directory(dir))
      return write_regular_in_place(file, bytes_);
    return outcome_of(replace(at, &file, &old, bytes_, source_), &file);
  }

  // What a replacement came to; an old file that can only be written in
  // place is written so.
  Outcome outcome_of(const Replacement& replaced, Descriptor* old) {
    switch (replaced.step) {
      case Replacement::Step::done:
        return Outcome::written();
      case Replacement::Step::own_source:
        return OWN_SOURCE;
      case Replacement::Step::failed:
        return system_failure(replaced.error);
      case Replacement::Step::changed:
        return Outcome::look_again();
      case Replacement::Step::in_place:
        break;
    }
    return write_regular_in_place(*old, bytes_);
  }

  const char* name_;
  std::span<const unsigned char> bytes_;
  const InputFile& source_;
  Content content_;
  // The signals are held from the creation of a dangling link's target,
  // and the hold ends last, when the run is over: the empty file that it
  // made, `made_`, is replaced or removed by then.
  std::optional<SignalHold> made_hold_;
  std::optional<struct stat> made_;
};

}  // namespace

std::optional<WriteFailure> replace_file(std::string_view name,
                                         std::span<const unsigned char> bytes,
                                         const InputFile& source, Content content) {
  make_size_limit_an_error();
  if (name.empty()) return system_failure(ENOENT);
  if (name == "-") return write_to_descriptor(STDOUT_FILENO, bytes, source, content);
  const CName given(name);
  return NameWrite(given.c_str(), bytes, source, content).run();
}

}  // namespace tarnkey::platform
