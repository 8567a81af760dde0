// Whether a file that a key file would go over is the source it was
// compiled from. Most file systems give each file one device and inode
// number, whatever name leads to it. Some do not keep them: a FUSE daemon
// (FAT and exFAT among them) may number each spelling of one name apart,
// and a network file system may number files as its server pleases. On
// those, and where either file is on an overlay (whose device and inode
// numbers are its own, not those of the layer below, which another mount
// may show), a file with the source's size and bytes is taken for the
// source, so that no spelling of the source's name can lead the key file
// over it. Sizes are asked of the file system itself, not of the kernel's
// cache: a FUSE daemon's attributes are cached for a while under each
// spelling apart, and a source saved through one spelling keeps its old
// size under another.
#pragma once

#include <sys/stat.h>

#include "driver/platform.h"
#include "driver/posix/file_name.h"

namespace tarnkey::platform {

/// Whether the regular file open as `fd`, whose status is `st`, is the
/// source: the same file as the one `source` read (a pipe or a terminal
/// cannot be written over), or, on a file system that does not keep inode
/// numbers, a file of the same size and bytes on the same device. The
/// source is opened for reading, and so is every other spelling of it, so
/// a file that cannot be read to compare (opened only for writing) is none
/// of them; nor is an empty file, in which there is nothing to lose and
/// which any empty file would match. A look that fails counts as no match.
bool is_source(int fd, const struct stat& st, const InputFile& source);

/// Whether the place `at` may be the source's entry `source` under another
/// spelling: on a file system that does not keep inode numbers, a last name
/// that is the source's but for the case of its letters, in a directory
/// that is the source's, or whose kernel path is the source directory's
/// but for case, or that cannot be told apart from it. On FAT and exFAT
/// both spellings are one entry, so neither a rename over it nor a write
/// in it may be made. False on every other file system.
bool may_be_spelling_of(const Place& at, const Place& source);

}  // namespace tarnkey::platform
