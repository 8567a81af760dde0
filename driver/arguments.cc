/*
 * Turns an argument vector into a CommandLine in one pass from left to right: the leading options
 * are looked up in the caller's table, and at most one file may follow. The result starts as
 * Action::usage and becomes run only at the end, so a return on the way that sets no action asks
 * for the usage message.
 */
#include "driver/arguments.h"

#include "driver/platform.h"

namespace tarnkey {

namespace {

bool looks_like_option(std::string_view text) {
  return (text.size() > 1 && text[0] == '-') || platform::asks_for_help(text);
}

// The row of `options` that `text` is, if any. The system's own way of
// asking for help ("/?" on Windows) is the help.
const Option* find_option(std::span<const Option> options, std::string_view text) {
  const bool help = platform::asks_for_help(text);
  for (const Option& option : options) {
    // The first matching row wins, so a row that matches by prefix hides later rows whose spelling
    // begins with its own.
    if (help                                 ? option.id == OptionId::help
        : option.form == Option::Form::alone ? text == option.spelling
                                             : text.starts_with(option.spelling))
      return &option;
  }
  return nullptr;
}

}  // namespace

CommandLine parse_command_line(std::span<const Option> options, int count,
                               const char* const* vector, bool bare_is_usage) {
  CommandLine result;
  if (count <= 1 && bare_is_usage) return result;
  int at = 1;
  for (; at < count && looks_like_option(vector[at]); ++at) {
    const std::string_view text = vector[at];
    if (text == "--") {  // the end of the options, as for every tool
      ++at;
      break;
    }
    const Option* option = find_option(options, text);
    if (option == nullptr) return result;
    if (option->id == OptionId::version || option->id == OptionId::help) {
      result.action = option->id == OptionId::version ? CommandLine::Action::version
                                                      : CommandLine::Action::help;
      return result;
    }
    if (option->form == Option::Form::with_value) {
      // For a row "-o", the argument "-ofile" gives "file", while "-o" alone takes the next
      // argument, even one that begins with a dash.
      if (text.size() > option->spelling.size()) {
        result.value = text.substr(option->spelling.size());
      } else {
        if (at + 1 >= count) return result;
        result.value = vector[++at];
      }
    }
    // OptionId::output is 2, for example, so it sets the bit 4.
    result.given |= 1u << static_cast<unsigned>(option->id);
  }
  if (count - at > 1) return result;
  if (count - at == 1) result.file = vector[at];
  result.action = CommandLine::Action::run;
  return result;
}

}  // namespace tarnkey
