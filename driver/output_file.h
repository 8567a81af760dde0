// Puts the bytes of a key file into the named file without ever leaving a
// half-written key file behind: the pager reads it at every start.
#pragma once

#include <span>
#include <string>

namespace tarnkey {

/// Replaces the file `name` with `bytes`.
///
/// A regular file, or a name that does not exist yet, is replaced whole:
/// the bytes go to a new temporary file in the same directory, which is
/// flushed to disk, given the old file's mode (a new file gets 0666 less the
/// umask) and renamed over the target. A symbolic link is followed, so the
/// file it points to is replaced and the link stays. On failure the
/// temporary file is removed and the old file is exactly as it was.
///
/// Anything else that exists (a device, a FIFO, a terminal) is written in
/// place, and so is a file whose directory cannot take a temporary file.
/// A directory is refused with EISDIR.
///
/// Returns false with errno set on any failure.
bool write_output_file(const std::string& name, std::span<const unsigned char> bytes);

/// Makes an interrupt, a hangup or a termination remove the temporary file
/// of a replacement in progress before the process ends. Call once, early.
void remove_temporary_file_on_signals();

}  // namespace tarnkey
