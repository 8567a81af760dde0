// The command lines of the programs: each program's options are a table in
// its own main file, and one parser reads them all.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace tarnkey {

/// The options of the programs.
enum class OptionId : unsigned char {
  check_only,
  detailed,
  output,
  keys,
  stdio,
  format,
  version,
  help
};

/// One spelling of an option, in a program's table.
struct Option {
  OptionId id;
  std::string_view spelling;
  enum class Form : unsigned char {
    alone,       // the whole argument is the spelling
    with_value,  // the rest of the argument is its value, or the next argument is
    any_suffix,  // the argument begins with the spelling; what follows is ignored
  };
  Form form = Form::alone;
};

struct CommandLine {
  enum class Action { run, version, help, usage };
  Action action = Action::usage;
  unsigned given = 0;  // a bit for each OptionId given
  // Texts of the command line, which lives as long as the run.
  std::optional<std::string_view> value;  // of the option that takes one
  std::optional<std::string_view> file;   // the one file argument; "-" is standard input

  bool has(OptionId id) const { return (given & (1u << static_cast<unsigned>(id))) != 0; }
};

/// Reads the arguments after the program name by `options`. Options come
/// first, each an argument of its own; the version and the help are asked
/// for by the first such argument that names them, whatever follows it
/// (and the help also by "/?" on Windows). "--" ends the options; so does
/// "-", which is the file. An unknown option, an option with something after its spelling
/// (but for Form::any_suffix and Form::with_value), a value missing at the
/// end, or more than one file gives Action::usage; so does a bare
/// invocation where `bare_is_usage`.
CommandLine parse_command_line(std::span<const Option> options, int count,
                               const char* const* vector, bool bare_is_usage);

}  // namespace tarnkey
