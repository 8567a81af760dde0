// The command line of tarnkey: tarnkey [-c] [-W] [-o output] [input], or
// -V, --version, -h, --help.
#pragma once

#include <optional>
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

struct Arguments {
  enum class Action { compile, version, help, usage };
  Action action = Action::usage;
  bool check_only = false;  // -c
  bool detailed = false;    // -W
  // Texts of the command line, which lives as long as the run.
  std::optional<std::string_view> input;   // "-" is standard input; none: the default
  std::optional<std::string_view> output;  // from -o; none otherwise
};

/// Reads the arguments after the program name. Options come first, each an
/// argument of its own: an argument that begins with -V asks for the
/// version whatever follows, and so do --version, -h and --help (and "/?"
/// on Windows) for the help; in one that begins with -o the rest is the output name, or the
/// next argument is when the rest is empty; -c and -W stand alone. "-" ends
/// the options and is the input. Any other option, anything after the
/// letter of -c, -W or -h, -o without a name, a bare invocation or more
/// than one file gives Action::usage. Without a file there is no input: the
/// default source is read.
Arguments parse_arguments(int count, const char* const* vector);

}  // namespace tarnkey
