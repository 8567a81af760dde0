// The programs under test, as the end-to-end tests run them, and what those
// tests share about the files they leave behind.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "run_program.h"

namespace tarnkey::testing {

/// The emulator that runs this build's programs, built for another
/// processor; empty where the machine runs them itself.
inline constexpr std::string_view EMULATOR = TARNKEY_EMULATOR;

/// The command that runs `binary`, a program of this build, with `args`:
/// through the emulator where there is one.
Command program_command(const std::string& binary, std::vector<std::string> args);

/// Runs the tarnkey or the tarnkey-dump program of this build.
RunResult run_tarnkey(const RunOptions& options);
/// Starts tarnkey; its result comes with wait().
std::unique_ptr<RunningProgram> start_tarnkey(const RunOptions& options);
RunResult run_tarnkey_dump(const RunOptions& options);

/// Why a test that traces or debugs the program cannot run here: strace
/// or gdb is missing, or they would trace the emulator rather than the
/// program. Nullopt where it can.
std::optional<std::string> why_not_traceable(const char* tool = "/usr/bin/strace");

/// `calls`, names of system calls separated by commas as strace takes
/// them, each as this build's programs make it: the tests name them as a
/// 64-bit x86 program does, and a 32-bit x86 program calls fcntl64 for
/// fcntl, statx for newfstatat and fstat, ftruncate64 for ftruncate, and
/// so on. A name that strace would take for another processor's call would
/// inject nothing, and the test would pass or fail by accident.
std::string system_calls(std::string_view calls);

/// An injection for strace, "CALLS:WHAT", with its calls as system_calls
/// names them.
std::string injection(std::string_view rule);

/// Which call of `call` in `trace`, a file that strace wrote without -f
/// (so with no process ids), is the first whose line holds every one of
/// `texts`: 1 for the first call of that name, as strace's "when=" counts;
/// 0 where none is. For names and paths; a flag or a request is matched by
/// its number with first_call_where.
int first_call_with(const std::string& trace, std::string_view call,
                    std::initializer_list<std::string_view> texts);

/// The strace options that print each flag, request and constant as the
/// number that the program passed (-X raw), not as strace names it for one
/// processor: a 32-bit program's FS_IOC_SETFLAGS is printed as
/// FS_IOC32_SETFLAGS, and O_LARGEFILE joins its open flags.
inline const std::vector<std::string> RAW_TRACE = {"-qq", "-X", "raw"};

/// Which call of `call` in `trace`, written as first_call_with reads it and
/// with RAW_TRACE, is the first whose arguments, as strace printed them,
/// `holds`: 1 for the first call of that name; 0 where none is.
using Arguments = std::vector<std::string>;
int first_call_where(const std::string& trace, std::string_view call,
                     const std::function<bool(const Arguments&)>& holds);

/// An argument of a RAW_TRACE line, a number in decimal or in hex, as the
/// number the program passed: to compare with the constant from the same
/// header that the program was built with. Nullopt for what is no number.
std::optional<unsigned long long> raw_number(const std::string& argument);

/// The bytes of a key file before a run that must leave it as it was.
inline const std::string OLD_KEY_FILE = "the old key file";

/// The refusal to write the key file `name` over its own source.
inline std::string own_source_message(const std::string& name) {
  return "tarnkey: " + name + ": the key file would overwrite its own source\n";
}

/// What a run must leave as it was, or may change only as it should: a
/// file's bytes, mode bits and owner.
struct FileState {
  std::string bytes;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  bool operator==(const FileState&) const = default;
};
FileState state_of(const std::string& path);
void PrintTo(const FileState& state, std::ostream* out);

/// The file number and the mode bits of `path`, which must exist.
ino_t inode_of(const std::string& path);
mode_t mode_of(const std::string& path);

}  // namespace tarnkey::testing
