// Puts the bytes of a key file into the named file without ever leaving a
// half-written key file behind, and without ever writing over the source it
// was compiled from: the pager reads the key file at every start, and the
// source is the user's own work.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tarnkey {

/// Which file a source was read from, so that the key file is never
/// written over it. `known` is false for a source that is not a regular
/// file (a pipe, a terminal): writing a key file cannot destroy it.
struct FileIdentity {
  bool known = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

/// Why a key file was not written, or not written safely.
struct WriteFailure {
  enum class Kind {
    own_source,  // the target is the source itself: nothing was written
    system,      // a call failed; `error` is its errno
  };
  Kind kind;
  int error = 0;
};

/// Replaces the file `name` with `bytes`, unless `name` is the file that
/// `source` identifies (followed through symbolic links, also a hard link
/// of it): that is refused with Kind::own_source before anything is done.
///
/// A regular file, or a name that does not exist yet, is replaced whole:
/// the bytes go to a new temporary file with a short name of its own in the
/// same directory, which is flushed to disk, given the old file's owner and
/// mode (a new file gets 0666 less the umask) and renamed over the target;
/// then the directory is flushed, so that the rename survives a power cut.
/// A symbolic link is followed: the file it points to is replaced and the
/// link stays. On any failure before the rename, the temporary file is
/// removed and the old file is exactly as it was. If only the flush of the
/// directory fails, the new key file is in place and the failure is
/// returned all the same.
///
/// Written in place, under an exclusive lock, are: anything that exists and
/// is not a regular file (a device, a FIFO); a regular file with more than
/// one name, so that every name sees the new key file; and a regular file
/// whose directory cannot take a temporary file. For a regular file, room
/// for the new size is reserved first, so that a full disk or a file-size
/// limit fails before any old byte changes; then the bytes are written from
/// the start, the file is cut to their size and flushed. Only an I/O error
/// in the middle of that write can leave it torn.
///
/// A directory is refused with EISDIR, a file the user may not write with
/// the error of opening it.
std::optional<WriteFailure> write_output_file(const std::string& name,
                                              std::span<const unsigned char> bytes,
                                              const FileIdentity& source);

/// The identity of the open file `fd`; not known unless it is a regular
/// file, or when it cannot be had.
FileIdentity identify_source(int fd);

/// Makes an interrupt, a hangup or a termination remove the temporary file
/// of a replacement in progress before the process ends. Call once, early.
void remove_temporary_file_on_signals();

}  // namespace tarnkey
