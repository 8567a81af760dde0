#include "driver/program.h"

#include <new>
#include <string>

#include "driver/arguments.h"
#include "driver/system_error.h"
#include "tarnkey_version.h"

namespace tarnkey {

int program_main(std::string_view name, ProgramBody body, int argc, const char* const* argv) {
  StreamWriter out(platform::Stream::output);
  StreamWriter err(platform::Stream::error);
  int status;
  try {
    status = body(argc, argv, out, err);
  } catch (const std::bad_alloc&) {
    status = report_out_of_memory(name, err);
  }
  out.flush();
  err.flush();
  return status;
}

int report_out_of_memory(std::string_view name, MessageSink& err) {
  err.write(name);
  err.write(": out of memory\n");
  return 1;
}

int flush_output(std::string_view name, StreamWriter& out, MessageSink& err) {
  const auto failure = out.flush();
  if (!failure) return 0;
  err.write(name);
  report_system_error(err, ": standard output", *failure);
  return 1;
}

int print_help(std::string_view name, std::string_view help, StreamWriter& out, MessageSink& err) {
  out.write(help);
  return flush_output(name, out, err);
}

int print_version(std::string_view name, StreamWriter& out, MessageSink& err) {
  out.write(name);
  out.write("  version ");
  out.write(VERSION_NUMBER);
  out.write("\n");
  return flush_output(name, out, err);
}

}  // namespace tarnkey
