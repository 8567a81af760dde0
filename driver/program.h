// What both programs do around their own work: buffered standard streams
// that are flushed before the process ends, the version line, and running
// out of memory reported rather than crashed on.
#pragma once

#include <optional>
#include <string_view>

#include "driver/arguments.h"
#include "driver/messages.h"
#include "driver/stream_writer.h"
#include "report/message_sink.h"

namespace tarnkey {

/// The work of a program, given its arguments in UTF-8; returns the exit
/// status. Each program defines it; the platform's own entry point
/// (driver/posix/entry.cc, driver/windows/entry.cc) calls it.
int program_entry(int argc, const char* const* argv);

/// The work of one program: returns the exit status.
using ProgramBody = int (*)(int argc, const char* const* argv, StreamWriter& out,
                            StreamWriter& err);

/// Runs `body` with buffered standard output and error, flushes both, and
/// returns the status for main. Memory that cannot be had anywhere in the
/// body is reported as "NAME: out of memory" with status 1.
int program_main(std::string_view name, ProgramBody body, int argc, const char* const* argv);

/// Writes "NAME: out of memory\n"; returns 1.
int say_out_of_memory(std::string_view name, MessageSink& err);

/// Flushes what the program NAME printed on standard output as its work.
/// Returns 0, or 1 after "NAME: standard output: description" when the
/// write failed.
int flush_output(std::string_view name, StreamWriter& out, MessageSink& err);

/// Writes the help of the program NAME, its usage line and then `help`, to
/// `out` and flushes it. Returns 0, or 1 after "NAME: standard output:
/// description" when the write failed.
int print_help(std::string_view name, DriverMessage usage, std::string_view help, StreamWriter& out,
               MessageSink& err);

/// Writes "NAME  version VERSION\n" to `out` and flushes it. Returns 0, or 1
/// after "NAME: standard output: description" when the write failed.
int print_version(std::string_view name, StreamWriter& out, MessageSink& err);

/// What the program NAME does for a command line that asks for no work:
/// prints the version or the help (the usage line `usage`, then `help`),
/// or the usage line on standard error after a wrong command line, and
/// returns the exit status; nullopt where the line asks for the work
/// itself (CommandLine::Action::run).
std::optional<int> answer_without_work(std::string_view name, const CommandLine& line,
                                       DriverMessage usage, std::string_view help,
                                       StreamWriter& out, StreamWriter& err);

}  // namespace tarnkey
