// tarnkey-dump: prints a key file as source text that tarnkey compiles back
// to the same bytes. Status 0 on success, 1 otherwise.

#include <algorithm>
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
#include "keyfile/key_press.h"
#include "keyfile/reader.h"
#include "vocabulary/formatting.h"

namespace tarnkey {
namespace {

// Whether `bytes` begin as text does: no 0x00 and no control character
// but tab, line ends and ESC in the first 4 KiB, as a source has and no
// key file, whose magic number starts with 0x00.
bool looks_like_text(Bytes bytes) {
  const Bytes start = bytes.first(std::min<std::size_t>(bytes.size(), 4096));
  return !start.empty() && std::all_of(start.begin(), start.end(), [](unsigned char c) {
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == 0x1B;
  });
}

// The help, after the usage line.
/// tarnkey-dump [-k] [-o output] [keyfile]; -V, --version; -h, --help.
constexpr std::array<Option, 6> DUMP_OPTIONS{{
    {OptionId::keys, "-k"},
    {OptionId::output, "-o", Option::Form::with_value},
    {OptionId::version, "-V", Option::Form::any_suffix},
    {OptionId::version, "--version"},
    {OptionId::help, "-h"},
    {OptionId::help, "--help"},
}};

constexpr std::string_view DUMP_HELP =
    "Print a key file of tarnkey as source text that compiles back to the same\n"
    "bytes.\n"
    "\n"
    "  keyfile        the key file; - reads standard input\n"
    "                 (default: $TARNKEY, else tarn.ini in the home directory)\n"
    "  -o output      write the source text to output, replacing it whole;\n"
    "                 - is standard output, the default\n"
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

/// Reads at most the buffer's size from `input`. Returns the byte count, or
/// the error.
std::variant<std::size_t, platform::SystemError> read_bounded(platform::InputFile& input,
                                                              FileBuffer& buffer) {
  std::size_t size = 0;
  while (size < buffer.size()) {
    const auto got = input.read(std::span(buffer).subspan(size));
    if (got.error) return *got.error;
    if (got.bytes == 0) break;
    size += got.bytes;
  }
  return size;
}

// A key file read: the file, still open, and its contents, which point
// into the buffer it was read into.
struct Loaded {
  platform::InputFile file;
  KeyFileContents contents;
};

// The key file `name`, read into `buffer`; nullopt after the message of a
// file that cannot be read or is damaged. `missing`, where given, is set
// instead of a message when the file does not exist.
std::optional<Loaded> load(std::string_view name, FileBuffer& buffer, MessageSink& err,
                           bool* missing = nullptr) {
  auto opened = platform::InputFile::open(name);
  if (const auto* error = std::get_if<platform::SystemError>(&opened)) {
    if (missing != nullptr && platform::is_missing_file(*error)) {
      *missing = true;
      return std::nullopt;
    }
    say_system_error(err, name, *error);
    return std::nullopt;
  }
  auto& input = std::get<platform::InputFile>(opened);
  const auto read = read_bounded(input, buffer);
  if (const auto* error = std::get_if<platform::SystemError>(&read)) {
    say_system_error(err, name, *error);
    return std::nullopt;
  }
  const Bytes bytes{buffer.data(), std::get<std::size_t>(read)};
  auto result = read_key_file(bytes);
  if (const auto* error = std::get_if<ReadError>(&result)) {
    // Text where the magic number should be: a source given by mistake.
    if (error->offset == 0 && looks_like_text(bytes))
      say(err, DriverMessage::source_as_key_file, {name, name});
    else
      say(err, DriverMessage::damaged_key_file, {name, number_text(error->offset), error->message});
    return std::nullopt;
  }
  return Loaded{std::move(input), std::move(std::get<KeyFileContents>(result))};
}

// Prints the key file `name` as source text, to standard output or to the
// file `output`, which replaces the file of that name whole, and never the
// key file itself.
int dump(std::string_view name, std::optional<std::string_view> output, StreamWriter& out,
         MessageSink& err) {
  FileBuffer buffer;
  const auto loaded = load(name, buffer, err);
  if (!loaded) return 1;
  // Text as the system's text files have it, which tarnkey reads back.
  const std::string text = platform::as_system_text(format_source(loaded->contents));
  if (!output || *output == "-") {
    out.write(text);
    return flush_output("tarnkey-dump", out, err);
  }
  const auto failure =
      platform::replace_file(*output, bytes_of(text), loaded->file, platform::Content::text);
  if (!failure) return 0;
  switch (failure->kind) {
    case platform::WriteFailure::Kind::own_source:
    case platform::WriteFailure::Kind::unknown_source:
      say(err, DriverMessage::dump_over_key_file, {*output});
      break;
    case platform::WriteFailure::Kind::closed_output:
    case platform::WriteFailure::Kind::terminal:  // text may go to a terminal: not given
      say(err, DriverMessage::dump_output_closed,
          {*output, standard_stream_name(failure->descriptor)});
      break;
    case platform::WriteFailure::Kind::locked:
      say(err, DriverMessage::dump_output_locked,
          {*output, number_text(platform::LOCK_WAIT_SECONDS)});
      break;
    case platform::WriteFailure::Kind::system:
      say_system_error(err, *output, failure->error);
      break;
  }
  return 1;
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
  auto loaded = load(name, buffer, err, named ? nullptr : &missing);
  if (!loaded && !missing) return 1;
  if (loaded) contents = std::move(loaded->contents);

  platform::KeyboardSession keyboard;
  if (const auto refused = keyboard.start()) {
    if (const auto* error = std::get_if<platform::SystemError>(&*refused)) {
      say_system_error(err, "standard input", *error);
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
  // The keys typed since one began bindings of several keys, which the
  // pager would read as one with the keys after them.
  std::vector<unsigned char> typed;
  bool after_ctrl_d = false;
  bool said_unsent = false;  // that the console gave a key no sequence
  for (;;) {
    const auto press = keyboard.next(key, IDLE_MS, PAUSE_MS);
    if (press.kind == platform::KeyboardSession::Press::Kind::failed) {
      keyboard.stop();
      say_system_error(err, "standard input", press.error);
      return 1;
    }
    if (press.kind == platform::KeyboardSession::Press::Kind::unsent) {
      if (!said_unsent) say(err, DriverMessage::keys_unsent);
      said_unsent = true;
      err.flush();
      continue;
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
      if (!contents) {
        out.write(key_press_line(one, nullptr));
        continue;
      }
      typed.insert(typed.end(), one.begin(), one.end());
      out.write(key_press_line(typed, &*contents));
      if (!waits_for_more(*contents, typed)) typed.clear();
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
  if (const auto status =
          answer_without_work("tarnkey-dump", line, DriverMessage::dump_usage, DUMP_HELP, out, err))
    return *status;
  if (line.has(OptionId::keys)) {
    if (line.value) {  // the keys are shown where they are typed
      say(err, DriverMessage::dump_usage);
      return 1;
    }
    return show_keys(line.file, out, err);
  }
  if (line.file) return dump(*line.file, line.value, out, err);
  return dump(default_key_file(err), line.value, out, err);
}

}  // namespace
}  // namespace tarnkey

int tarnkey::program_entry(int argc, const char* const* argv) {
  return program_main("tarnkey-dump", run, argc, argv);
}
