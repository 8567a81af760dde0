// tarnkey: compiles a key binding source into the pager's key file.
//
// A run reads the whole source, reports every error it finds, and writes the
// key file only when there was none. Status 0 on success, 1 otherwise.

#include <optional>
#include <string>
#include <string_view>

#include "driver/arguments.h"
#include "driver/messages.h"
#include "driver/paths.h"
#include "driver/platform.h"
#include "driver/program.h"
#include "driver/source_reader.h"
#include "driver/stream_writer.h"
#include "driver/system_error.h"
#include "keyfile/writer.h"
#include "parser/parser_state.h"
#include "report/detailed_report.h"
#include "report/plain_report.h"
#include "vocabulary/formatting.h"
#include "vocabulary/text_display.h"

namespace tarnkey {
namespace {

// The help, after the usage line.
constexpr std::string_view TARNKEY_HELP =
    "Compile a key binding source into the key file that the pager reads.\n"
    "\n"
    "  input          the source; - reads standard input\n"
    "                 (default: tarnkey.ini in the home directory)\n"
    "  -o output      write the key file to output; - is standard output\n"
    "                 (default: $TARNKEY, else tarn.ini in the home directory)\n"
    "  -c             check the source only; write no key file\n"
    "  -W             detailed diagnostics: file, line and column, the line\n"
    "                 itself, what to do, and warnings\n"
    "  -V, --version  print the version and exit\n"
    "  -h, --help     print this help and exit\n"
    "\n"
    "Options come before the input. The home directory is $HOME, else $INIT,\n"
    "else the current directory. See tarnkey(1) for the command and\n"
    "tarnkey(5) for the source language.\n";

/// tarnkey [-c] [-W] [-o output] [input]; -V, --version; -h, --help.
constexpr std::array<Option, 7> TARNKEY_OPTIONS{{
    {OptionId::check_only, "-c"},
    {OptionId::detailed, "-W"},
    {OptionId::output, "-o", Option::Form::with_value},
    {OptionId::version, "-V", Option::Form::any_suffix},
    {OptionId::version, "--version"},
    {OptionId::help, "-h"},
    {OptionId::help, "--help"},
}};

int print_usage(MessageSink& err) {
  say(err, DriverMessage::tarnkey_usage);
  return 1;
}

// How a run reports its findings: plain, or detailed with -W.
class RunReport {
 public:
  RunReport(const CommandLine& line, std::string_view name, MessageSink& err) {
    if (line.has(OptionId::detailed)) {
      // Shown with its control characters where it has any; else the name
      // itself, with nothing to copy.
      const std::string_view file = name == "-" ? "<stdin>" : name;
      if (holds_control(file)) file_ = terminal_safe(file);
      detailed_.emplace(file_.empty() ? file : file_, err);
    } else {
      plain_.emplace(err);
    }
  }
  DiagnosticSink& sink() {
    if (detailed_) return *detailed_;
    return *plain_;
  }
  bool look_for_warnings() const { return detailed_.has_value(); }

  // The plain summary of a source with errors, or in a detailed run the
  // closing line, which also counts the warnings. Returns `status`.
  int finish(int status, std::optional<std::string_view> written_to, MessageSink& err) const {
    if (plain_) {
      if (plain_->errors() > 0)
        say(err, DriverMessage::error_summary, {number_text(plain_->errors())});
      return status;
    }
    if (detailed_->errors() > 0 || detailed_->warnings() > 0) {
      std::string safe;
      std::optional<std::string_view> shown = written_to;
      if (written_to && holds_control(*written_to)) shown = safe = terminal_safe(*written_to);
      err.write(closing_line(detailed_->file(), detailed_->errors(), detailed_->warnings(), shown));
    }
    return status;
  }

 private:
  std::string file_;  // the source's name as findings show it, where it holds control characters
  std::optional<PlainReport> plain_;
  std::optional<DetailedReport> detailed_;
};

// The run that the command line `line` asks for. Without a file, the
// default source is read.
int compile(const CommandLine& line, MessageSink& err) {
  std::string default_name;
  const std::string_view name =
      line.file ? *line.file : (default_name = home_file_path("tarnkey.ini", err));
  auto opened = platform::InputFile::open(name);
  if (const auto* error = std::get_if<platform::SystemError>(&opened)) {
    // The usage line follows, as it always has: a source that cannot be
    // opened is most often a mistyped argument, and scripts match the two
    // lines.
    say_system_error(err, name, *error);
    return print_usage(err);
  }
  auto& input = std::get<platform::InputFile>(opened);

  RunReport findings(line, name, err);
  ParserState state(findings.sink(), findings.look_for_warnings());
  const CompileResult compiled = compile_input(state, input);
  switch (compiled.outcome) {
    case ReadOutcome::done:
      break;
    case ReadOutcome::section_full:
      // "too many commands" ends a plain run without a summary.
      if (!findings.look_for_warnings()) return 1;
      return findings.finish(1, std::nullopt, err);
    case ReadOutcome::read_error:
      say_system_error(err, name, compiled.error);
      return 1;
    case ReadOutcome::out_of_memory:
      return say_out_of_memory("tarnkey", err);
    case ReadOutcome::key_file:
      say(err, DriverMessage::key_file_as_source, {name, name});
      return 1;
  }
  if (state.error_count > 0) return findings.finish(1, std::nullopt, err);
  if (line.has(OptionId::check_only)) return findings.finish(0, std::nullopt, err);

  KeyFileImage image;
  write_key_file(section_bytes(state), image);
  std::string default_output;
  const std::string_view output =
      line.value ? *line.value : (default_output = default_key_file(err));
  const auto failure = platform::replace_file(output, image.bytes(), input);
  if (!failure) return findings.finish(0, output, err);
  switch (failure->kind) {
    case platform::WriteFailure::Kind::own_source:
      say(err, DriverMessage::own_source, {output});
      break;
    case platform::WriteFailure::Kind::unknown_source:
      say(err, DriverMessage::unknown_source, {output});
      break;
    case platform::WriteFailure::Kind::closed_output:
      say(err, DriverMessage::closed_output, {output, standard_stream_name(failure->descriptor)});
      break;
    case platform::WriteFailure::Kind::terminal:
      say(err, DriverMessage::key_file_to_terminal, {output});
      break;
    case platform::WriteFailure::Kind::locked:
      say(err, DriverMessage::locked_key_file, {output, number_text(platform::LOCK_WAIT_SECONDS)});
      break;
    case platform::WriteFailure::Kind::system:
      say_system_error(err, output, failure->error);
      break;
  }
  return findings.finish(1, std::nullopt, err);
}

int run(int argc, const char* const* argv, StreamWriter& out, StreamWriter& err) {
  // A bare invocation is the usage, so that it never reaches the default
  // source.
  const CommandLine line = parse_command_line(TARNKEY_OPTIONS, argc, argv, true);
  if (const auto status = answer_without_work("tarnkey", line, DriverMessage::tarnkey_usage,
                                              TARNKEY_HELP, out, err))
    return *status;
  return compile(line, err);
}

}  // namespace
}  // namespace tarnkey

int tarnkey::program_entry(int argc, const char* const* argv) {
  return program_main("tarnkey", run, argc, argv);
}
