// tarnkey-lsp: the language server, on its standard input and output.
//
// Reads the protocol's messages until "exit" or the end of the input and
// answers them; writes nothing else on standard output. Its own problems
// go to standard error and to the client's log. Status 0 after a
// "shutdown", 1 otherwise.

#include <array>
#include <string>
#include <string_view>
#include <variant>

#include "driver/arguments.h"
#include "driver/messages.h"
#include "driver/platform.h"
#include "driver/program.h"
#include "driver/stream_writer.h"
#include "driver/system_error.h"
#include "editor/analysis.h"
#include "editor/format.h"
#include "lsp/framing.h"
#include "lsp/serve.h"
#include "lsp/server.h"
#include "vocabulary/text_display.h"

namespace tarnkey {
namespace {

/// tarnkey-lsp [--stdio]; --format [file]; -V, --version; -h, --help. The
/// server speaks on its standard streams whether or not --stdio, which
/// clients pass, is given.
constexpr std::array<Option, 6> LSP_OPTIONS{{
    {OptionId::stdio, "--stdio"},
    {OptionId::format, "--format"},
    {OptionId::version, "-V", Option::Form::any_suffix},
    {OptionId::version, "--version"},
    {OptionId::help, "-h"},
    {OptionId::help, "--help"},
}};

constexpr std::string_view LSP_HELP =
    "Check key binding sources as they are edited: a language server for\n"
    "editors, which speaks the Language Server Protocol on standard input and\n"
    "output. Editors start it themselves; see tarnkey-lsp(1) for how.\n"
    "\n"
    "  --stdio        speak on standard input and output (the only way)\n"
    "  --format       print the file (or standard input) laid out as the\n"
    "                 server's formatting lays it out; the file is not changed\n"
    "  -V, --version  print the version and exit\n"
    "  -h, --help     print this help and exit\n";

// Each message framed and written at once; the server's problems to
// standard error, a line each.
class StandardStreams final : public lsp::Output {
 public:
  explicit StandardStreams(StreamWriter& err) : err_(&err) {}

  void send(std::string_view body) override {
    if (failed_) return;
    if (const auto error = platform::write_stream(platform::Stream::output, lsp::frame(body))) {
      failed_ = true;
      say(*err_, DriverMessage::system_error,
          {"tarnkey-lsp: standard output", platform::describe(*error)});
      static_cast<void>(err_->flush());
    }
  }
  void note(std::string_view line) override {
    err_->write("tarnkey-lsp: ");
    err_->write(terminal_safe(line));  // it may hold a client's name of a document
    err_->write("\n");
    static_cast<void>(err_->flush());
  }
  bool failed() const override { return failed_; }

 private:
  StreamWriter* err_;
  bool failed_ = false;
};

int serve(StreamWriter& err) {
  auto opened = platform::InputFile::open("-");
  auto* input = std::get_if<platform::InputFile>(&opened);
  StandardStreams streams(err);
  lsp::Server server(streams);
  // A client that is gone makes the next write fail, which ends the server
  // with status 1 and a word, as the manual says.
  if (const auto error = platform::fail_writes_to_closed_pipes()) {
    streams.note("cannot set SIGPIPE aside: " + platform::describe(*error));
    return 1;
  }
  // A person who starts the server by hand learns why it waits.
  if (input != nullptr && platform::input_is_terminal())
    streams.note(
        "speaks the Language Server Protocol on standard input, for an editor that starts it; "
        "see tarnkey-lsp(1). Ctrl-D ends it.");
  if (input == nullptr) {
    streams.note("standard input: " + platform::describe(std::get<platform::SystemError>(opened)));
    return 1;
  }
  std::array<unsigned char, 65536> block;
  const lsp::Served served = lsp::serve(server, *input, block, streams);
  if (served.read_error)
    server.log_problem("standard input: " + platform::describe(*served.read_error));
  return served.status;
}

// tarnkey-lsp --format: the source `name` ("-" for standard input) laid
// out, on standard output; it compiles to the same key file.
int format_source(std::string_view name, StreamWriter& out, StreamWriter& err) {
  const std::string shown = "tarnkey-lsp: " + std::string(name == "-" ? "standard input" : name);
  auto opened = platform::InputFile::open(name);
  if (const auto* error = std::get_if<platform::SystemError>(&opened)) {
    say_system_error(err, shown, *error);
    return 1;
  }
  platform::InputFile& input = std::get<platform::InputFile>(opened);
  std::string text;
  std::array<unsigned char, 65536> block;
  for (;;) {
    const platform::Reader::Read read = input.read(block);
    if (read.error) {
      say_system_error(err, shown, *read.error);
      return 1;
    }
    if (read.bytes == 0) break;
    text.append(reinterpret_cast<const char*>(block.data()), read.bytes);
  }
  const editor::Analysis analysis = editor::analyse(text);
  out.write(editor::with_edits(text, editor::format(analysis, text, {0, text.size()})));
  return flush_output("tarnkey-lsp", out, err);
}

int run(int argc, const char* const* argv, StreamWriter& out, StreamWriter& err) {
  const CommandLine line = parse_command_line(LSP_OPTIONS, argc, argv, false);
  if (const auto status =
          answer_without_work("tarnkey-lsp", line, DriverMessage::lsp_usage, LSP_HELP, out, err))
    return *status;
  if (line.has(OptionId::format)) return format_source(line.file.value_or("-"), out, err);
  if (line.file) {
    say(err, DriverMessage::lsp_usage);
    return 1;
  }
  return serve(err);
}

}  // namespace
}  // namespace tarnkey

int tarnkey::program_entry(int argc, const char* const* argv) {
  return program_main("tarnkey-lsp", run, argc, argv);
}
