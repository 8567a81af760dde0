// The command line of tarnkey: tarnkey [-o output] [input], or -V.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "parser/message_sink.h"

namespace tarnkey {

inline constexpr std::string_view TARNKEY_USAGE = "usage: tarnkey [-o output] [input]\n";
inline constexpr std::string_view VERSION_NUMBER = "329";

struct Arguments {
  enum class Action { compile, version, usage };
  Action action = Action::usage;
  std::string input;                  // "-" means standard input
  std::optional<std::string> output;  // from -o; none otherwise
};

/// Reads the arguments after the program name. Options come first and are
/// never combined: an argument that begins with -V asks for the version
/// whatever follows; in one that begins with -o the rest is the output name,
/// or the next argument is when the rest is empty. "-" ends the options and
/// is the input. Any other option, -o without a name, a bare invocation or
/// more than one file gives Action::usage. Without a file the input is
/// "tarnkey.ini" in the home directory (home_file_path may warn).
Arguments parse_arguments(int count, const char* const* vector, MessageSink& warnings);

}  // namespace tarnkey
