// Writing a key file into the file that is there, rather than replacing
// that file: for descriptors, devices and FIFOs, and for regular files that
// cannot be replaced without a loss.
#pragma once

#include <optional>
#include <span>

#include "driver/platform.h"
#include "driver/posix/descriptor.h"

namespace tarnkey::platform {

/// Writes `bytes` to the descriptor at its position, as it is: a pipe, a
/// terminal, a device, or a file opened by the shell, which is neither cut
/// nor replaced. The signals are held only where it is a `regular` file.
/// Returns 0 or the errno.
int write_to_stream(int fd, bool regular, std::span<const unsigned char> bytes);

inline constexpr int LOCK_WAIT_MS = LOCK_WAIT_SECONDS * 1000;

/// Writes `bytes` over the regular file `target`, opened for writing (and
/// for reading where the user may), and closes it. Under an exclusive lock,
/// which keeps other runs out, and with the interrupting signals held: the
/// file-size limit is checked and room for the new size reserved, then the
/// bytes are written from the start, the file is cut to their size and
/// flushed. A failure before the first byte is written leaves the file as
/// it was. Returns nothing, WriteFailure::Kind::locked where another program
/// held a lock on the file all that time, or the failed call's error. A power cut or an I/O
/// error between the first write and the flush can leave the new bytes
/// followed by the old tail: only a replacement is atomic.
std::optional<WriteFailure> write_regular_in_place(Descriptor& target,
                                                   std::span<const unsigned char> bytes);

}  // namespace tarnkey::platform
