// The programs under test, as the end-to-end tests run them, and what those
// tests share about the files they leave behind.
#pragma once

#include <sys/stat.h>

#include <string>

#include "run_program.h"

namespace tarnkey::testing {

/// Runs the tarnkey or the tarnkey-dump program of this build.
inline RunResult run_tarnkey(const RunOptions& options) {
  return run_program(TARNKEY_BINARY, options);
}
inline RunResult run_tarnkey_dump(const RunOptions& options) {
  return run_program(TARNKEY_DUMP_BINARY, options);
}

/// The bytes of a key file before a run that must leave it as it was.
inline const std::string OLD_KEY_FILE = "the old key file";

/// The refusal to write the key file `name` over its own source.
inline std::string own_source_message(const std::string& name) {
  return "tarnkey: " + name + ": the key file would overwrite its own source\n";
}

/// The file number and the mode bits of `path`, which must exist.
ino_t inode_of(const std::string& path);
mode_t mode_of(const std::string& path);

}  // namespace tarnkey::testing
