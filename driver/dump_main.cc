// tarnkey-dump: prints a key file as source text that tarnkey compiles back
// to the same bytes. Status 0 on success, 1 otherwise.

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "driver/arguments.h"
#include "driver/messages.h"
#include "driver/paths.h"
#include "driver/platform.h"
#include "driver/program.h"
#include "driver/stream_writer.h"
#include "driver/system_error.h"
#include "keyfile/dump.h"
#include "keyfile/format.h"
#include "keyfile/key_report.h"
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
    "  -k             show each key pressed as a source writes it, and what\n"
    "                 the key file binds it to\n"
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

// The contents of the key file `name`, read into `buffer`, which they
// point into; nullopt after the message of a file that cannot be read or
// is damaged. `missing`, where given, is set instead of a message when the
// file does not exist.
std::optional<KeyFileContents> load(std::string_view name, FileBuffer& buffer, MessageSink& err,
                                    bool* missing = nullptr) {
  const auto read = read_bounded(name, buffer);
  if (const auto* error = std::get_if<platform::SystemError>(&read)) {
    if (missing != nullptr && platform::is_missing_file(*error)) {
      *missing = true;
      return std::nullopt;
    }
    report_system_error(err, name, *error);
    return std::nullopt;
  }
  auto result = read_key_file({buffer.data(), std::get<std::size_t>(read)});
  if (const auto* error = std::get_if<ReadError>(&result)) {
    say(err, DriverMessage::damaged_key_file, {name, number_text(error->offset), error->message});
    return std::nullopt;
  }
  return std::move(std::get<KeyFileContents>(result));
}

int dump(std::string_view name, StreamWriter& out, MessageSink& err) {
  FileBuffer buffer;
  const auto contents = load(name, buffer, err);
  if (!contents) return 1;
  out.write(format_source(*contents));
  return flush_output("tarnkey-dump", out, err);
}

// How long a key may keep a user waiting, and how far apart the bytes of
// one key may arrive: an escape sequence comes at once, and Esc alone is a
// key of its own.
constexpr int IDLE_MS = 10000;
constexpr int PAUSE_MS = 40;
constexpr unsigned char CTRL_D = 0x04;

// tarnkey-dump -k: each key pressed, as a source writes it, and what the
// key file `named` (else the default key file, where there is one) binds
// it to.
int show_keys(std::optional<std::string_view> named, StreamWriter& out, StreamWriter& err) {
  FileBuffer buffer;
  std::optional<KeyFileContents> contents;
  std::string default_name;
  const std::string_view name = named ? *named : (default_name = default_key_file(err));
  bool missing = false;
  contents = load(name, buffer, err, named ? nullptr : &missing);
  if (!contents && !missing) return 1;

  platform::KeyboardSession keyboard;
  if (const auto refused = keyboard.start()) {
    if (const auto* error = std::get_if<platform::SystemError>(&*refused)) {
      report_system_error(err, "standard input", *error);
    } else {
      say(err, std::get<platform::KeyboardSession::Refusal>(*refused) ==
                       platform::KeyboardSession::Refusal::not_a_terminal
                   ? DriverMessage::keys_not_a_terminal
                   : DriverMessage::keys_no_key_sequences);
    }
    return 1;
  }
  if (contents)
    say(err, DriverMessage::keys_banner_with_file, {name});
  else
    say(err, DriverMessage::keys_banner);
  err.flush();

  std::vector<unsigned char> key;
  bool after_ctrl_d = false;
  for (;;) {
    const auto press = keyboard.next(key, IDLE_MS, PAUSE_MS);
    if (press.kind == platform::KeyboardSession::Press::Kind::failed) {
      keyboard.stop();
      report_system_error(err, "standard input", press.error);
      return 1;
    }
    if (press.kind == platform::KeyboardSession::Press::Kind::idle) {
      keyboard.stop();
      say(err, DriverMessage::keys_idle);
      break;
    }
    if (press.kind != platform::KeyboardSession::Press::Kind::key) break;
    // Keys that arrive together are told apart by the terminal's grammar.
    bool ended = false;
    for (const Bytes one : split_keys(key)) {
      const bool ctrl_d = one.size() == 1 && one[0] == CTRL_D;
      if (ctrl_d && after_ctrl_d) {
        ended = true;
        break;
      }
      after_ctrl_d = ctrl_d;
      out.write(key_report(one, contents ? &*contents : nullptr));
    }
    if (ended) break;
    // Each line as its key comes; a failed write ends the run, the terminal
    // put back first.
    if (out.flush()) {
      keyboard.stop();
      return flush_output("tarnkey-dump", out, err);
    }
  }
  keyboard.stop();
  return 0;
}

int run(int argc, const char* const* argv, StreamWriter& out, StreamWriter& err) {
  const CommandLine line = parse_command_line(DUMP_OPTIONS, argc, argv, false);
  switch (line.action) {
    case CommandLine::Action::version:
      return print_version("tarnkey-dump", out, err);
    case CommandLine::Action::help:
      return print_help("tarnkey-dump", DriverMessage::dump_usage, DUMP_HELP, out, err);
    case CommandLine::Action::usage:
      say(err, DriverMessage::dump_usage);
      return 1;
    case CommandLine::Action::run:
      break;
  }
  if (line.has(OptionId::keys)) return show_keys(line.file, out, err);
  if (line.file) return dump(*line.file, out, err);
  return dump(default_key_file(err), out, err);
}

}  // namespace
}  // namespace tarnkey

int tarnkey::program_entry(int argc, const char* const* argv) {
  return program_main("tarnkey-dump", run, argc, argv);
}
