// tarnkey-dump: prints a key file as source text that tarnkey compiles back
// to the same bytes. Status 0 on success, 1 otherwise.

#include <array>
#include <string>
#include <variant>

#include "driver/messages.h"
#include "driver/paths.h"
#include "driver/platform.h"
#include "driver/program.h"
#include "driver/stream_writer.h"
#include "driver/system_error.h"
#include "keyfile/dump.h"
#include "keyfile/format.h"
#include "keyfile/reader.h"
#include "vocabulary/message_text.h"

namespace tarnkey {
namespace {

// The help, after the usage line.
constexpr std::string_view DUMP_HELP =
    "Print a key file of tarnkey as source text that compiles back to the same\n"
    "bytes.\n"
    "\n"
    "  keyfile        the key file; - reads standard input\n"
    "                 (default: $TARNKEY, else tarn.ini in the home directory)\n"
    "  -V, --version  print the version and exit\n"
    "  -h, --help     print this help and exit\n"
    "\n"
    "The home directory is $HOME, else $INIT, else the current directory.\n"
    "See tarnkey-dump(1), and tarnkey(5) for the source language.\n";

// A key file is never larger than KEY_FILE_MAX_SIZE; one byte more is read
// so that the reader sees that something follows, without reading a huge
// foreign file whole.
using FileBuffer = std::array<unsigned char, KEY_FILE_MAX_SIZE + 1>;

/// Reads at most the buffer's size from `name` ("-" is standard input).
/// Returns the byte count, or the error.
std::variant<std::size_t, platform::SystemError> read_bounded(std::string_view name,
                                                              FileBuffer& buffer) {
  auto opened = platform::InputFile::open(name);
  if (const auto* error = std::get_if<platform::SystemError>(&opened)) return *error;
  auto& input = std::get<platform::InputFile>(opened);
  std::size_t size = 0;
  while (size < buffer.size()) {
    const auto got = input.read(std::span(buffer).subspan(size));
    if (got.error) return *got.error;
    if (got.bytes == 0) break;
    size += got.bytes;
  }
  return size;
}

int dump(std::string_view name, StreamWriter& out, MessageSink& err) {
  FileBuffer buffer;
  const auto read = read_bounded(name, buffer);
  if (const auto* error = std::get_if<platform::SystemError>(&read)) {
    report_system_error(err, name, *error);
    return 1;
  }
  const auto result = read_key_file({buffer.data(), std::get<std::size_t>(read)});
  if (const auto* error = std::get_if<ReadError>(&result)) {
    say(err, DriverMessage::damaged_key_file, {name, number_text(error->offset), error->message});
    return 1;
  }
  out.write(format_source(std::get<KeyFileContents>(result)));
  return flush_output("tarnkey-dump", out, err);
}

int run(int argc, const char* const* argv, StreamWriter& out, MessageSink& err) {
  const char* const* argument = argv + 1;
  int remaining = argc - 1;
  if (remaining > 0 && (*argument)[0] == '-' && (*argument)[1] != '\0') {
    const std::string_view option = *argument;
    if (option[1] == 'V' || option == "--version") return print_version("tarnkey-dump", out, err);
    if (option == "-h" || option == "--help")
      return print_help("tarnkey-dump", DriverMessage::dump_usage, DUMP_HELP, out, err);
    say(err, DriverMessage::dump_usage);
    return 1;
  }
  if (remaining > 1) {
    say(err, DriverMessage::dump_usage);
    return 1;
  }
  if (remaining == 1) return dump(*argument, out, err);
  return dump(default_key_file(err), out, err);
}

}  // namespace
}  // namespace tarnkey

int tarnkey::program_entry(int argc, const char* const* argv) {
  return program_main("tarnkey-dump", run, argc, argv);
}
