/*
 * Wraps a program's work in two buffered streams and turns its result into an exit status.
 * program_main lends both streams to the body, then flushes them once it has returned or run out
 * of memory. The help and version texts end in flush_output, which makes a failed write status 1.
 */
#include "driver/program.h"

#include <new>
#include <string>

#include "driver/messages.h"
#include "driver/platform.h"
#include "tarnkey_version.h"

namespace tarnkey {

int program_main(std::string_view name, ProgramBody body, int argc, const char* const* argv) {
  StreamWriter out(platform::Stream::output);
  StreamWriter err(platform::Stream::error);
  int status;
  try {
    status = body(argc, argv, out, err);
  } catch (const std::bad_alloc&) {
    status = say_out_of_memory(name, err);
  }
  // A write that fails here leaves the status as it is, so a body that needs status 1 for lost
  // output calls flush_output before it returns.
  out.flush();
  err.flush();
  return status;
}

int say_out_of_memory(std::string_view name, MessageSink& err) {
  say(err, DriverMessage::out_of_memory, {name});
  return 1;
}

int flush_output(std::string_view name, StreamWriter& out, MessageSink& err) {
  const auto failure = out.flush();
  if (!failure) return 0;
  say(err, DriverMessage::standard_output, {name, platform::describe(*failure)});
  return 1;
}

int print_help(std::string_view name, DriverMessage usage, std::string_view help, StreamWriter& out,
               MessageSink& err) {
  say(out, usage);
  out.write(platform::help_for_this_system(help));
  return flush_output(name, out, err);
}

int print_version(std::string_view name, StreamWriter& out, MessageSink& err) {
  say(out, DriverMessage::version, {name, VERSION_NUMBER});
  return flush_output(name, out, err);
}

std::optional<int> answer_without_work(std::string_view name, const CommandLine& line,
                                       DriverMessage usage, std::string_view help,
                                       StreamWriter& out, StreamWriter& err) {
  switch (line.action) {
    case CommandLine::Action::version:
      return print_version(name, out, err);
    case CommandLine::Action::help:
      return print_help(name, usage, help, out, err);
    // Nothing is flushed here: the line waits in err until program_main flushes it.
    case CommandLine::Action::usage:
      say(err, usage);
      return 1;
    case CommandLine::Action::run:
      break;
  }
  return std::nullopt;
}

}  // namespace tarnkey
