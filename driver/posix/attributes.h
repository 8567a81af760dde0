// What a file carries besides its bytes: its owner and group, its mode, its
// extended attributes, and with them its access control list (on Linux the
// attribute system.posix_acl_access), and its inode flags (chattr). A key
// file that replaces another takes all of them, or is written in place
// instead. Attributes that the user cannot even list (trusted.*, which
// only root sees) cannot be carried, and are lost with a replacement.
#pragma once

#include <sys/stat.h>

namespace tarnkey::platform {

enum class Copied {
  all,          // the new file has every one of them
  not_allowed,  // one cannot be given to it here: write the old file in place
  failed,       // a call failed; errno says why
};

/// Gives the file `to` the owner, group, extended attributes and mode of the
/// file `from`, whose status is `old`, and takes from `to` any attribute
/// that `from` lacks (one inherited from its directory), so that the new
/// file grants no one more access than the old one did. The mode comes
/// last: an attribute that holds an access control list changes it too.
/// The old file's inode flags are given first; the owner and the mode only
/// where the new file lacks them. Copied::not_allowed where the system
/// refuses one of them (or keeps only some of the inode flags);
/// Copied::failed, with errno set, where a call failed otherwise, ENOMEM
/// where an attribute's value found no memory.
Copied copy_attributes(int from, const struct stat& old, int to);

/// Whether the directory open as `dir` keeps every name that it is given
/// (chattr +a), or may: a file can be made there, but never renamed or
/// removed. Asked through statx, which answers for a directory opened only
/// to work in it (O_PATH, for a user who may not read it), else through
/// the flags. False on a file system without such flags; true where they
/// cannot be read otherwise (an I/O error), since the careful way that such
/// a directory takes leaves no name behind, and a temporary name there
/// could be removed by root alone.
bool is_append_only_directory(int dir);

}  // namespace tarnkey::platform
