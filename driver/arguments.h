// The command lines of tarnkey and tarnkey-dump: each program's options in
// a table, and one parser for both.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace tarnkey {

/// The help, after the usage line.
inline constexpr std::string_view TARNKEY_HELP =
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

/// The options of the programs.
enum class OptionId : unsigned char { check_only, detailed, output, keys, stdio, version, help };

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

/// tarnkey [-c] [-W] [-o output] [input]; -V, --version; -h, --help.
inline constexpr std::array<Option, 7> TARNKEY_OPTIONS{{
    {OptionId::check_only, "-c"},
    {OptionId::detailed, "-W"},
    {OptionId::output, "-o", Option::Form::with_value},
    {OptionId::version, "-V", Option::Form::any_suffix},
    {OptionId::version, "--version"},
    {OptionId::help, "-h"},
    {OptionId::help, "--help"},
}};

/// tarnkey-dump [-k] [-o output] [keyfile]; -V, --version; -h, --help.
inline constexpr std::array<Option, 6> DUMP_OPTIONS{{
    {OptionId::keys, "-k"},
    {OptionId::output, "-o", Option::Form::with_value},
    {OptionId::version, "-V", Option::Form::any_suffix},
    {OptionId::version, "--version"},
    {OptionId::help, "-h"},
    {OptionId::help, "--help"},
}};

/// tarnkey-lsp [--stdio]; -V, --version; -h, --help. The server speaks on
/// its standard streams whether or not --stdio, which clients pass, is
/// given.
inline constexpr std::array<Option, 5> LSP_OPTIONS{{
    {OptionId::stdio, "--stdio"},
    {OptionId::version, "-V", Option::Form::any_suffix},
    {OptionId::version, "--version"},
    {OptionId::help, "-h"},
    {OptionId::help, "--help"},
}};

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

struct Arguments {
  enum class Action { compile, version, help, usage };
  Action action = Action::usage;
  bool check_only = false;  // -c
  bool detailed = false;    // -W
  // Texts of the command line, which lives as long as the run.
  std::optional<std::string_view> input;   // "-" is standard input; none: the default
  std::optional<std::string_view> output;  // from -o; none otherwise
};

/// tarnkey's command line, by TARNKEY_OPTIONS: a bare invocation is the
/// usage, so that it never reaches the default source. Without a file
/// there is no input: the default source is read.
Arguments parse_arguments(int count, const char* const* vector);

}  // namespace tarnkey
