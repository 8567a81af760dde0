// Standard input, output and error as the program found them. A program
// started with one of them closed would give that number to the next file
// it opens (the source, a key file), and then write its messages or its
// key file into that file. Each closed one is held by /dev/null instead,
// and remembered as closed, so that writing to it still fails.
#pragma once

namespace tarnkey::platform {

/// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Call
/// it first thing in main. Never fails: where /dev/null cannot be opened,
/// the descriptor stays closed.
void guard_standard_descriptors();

/// Whether standard descriptor `fd` (0, 1 or 2) was closed when the program
/// started.
bool was_closed_at_start(int fd);

}  // namespace tarnkey::platform
