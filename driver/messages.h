// The programs' own messages, in one table, a row per message: what
// tarnkey and tarnkey-dump say about their command line, their files and
// their run. "{}" marks the values, filled in order. The messages about a
// source's lines are the parser's, in parser/messages.h.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "report/message_sink.h"

namespace tarnkey {

// The value of each enumerator is its index in DRIVER_MESSAGES, which say() uses without a search.
// A new message therefore needs an enumerator and a row at the same position in both lists.
enum class DriverMessage : unsigned char {
  tarnkey_usage,
  dump_usage,
  lsp_usage,
  version,
  error_summary,
  no_home,
  system_error,
  // Has a single mark where system_error has two, so the two are not interchangeable for a caller
  // that passes a fixed list of values.
  system_error_unnamed,
  standard_output,
  out_of_memory,
  key_file_as_source,
  own_source,
  unknown_source,
  closed_output,
  key_file_to_terminal,
  locked_key_file,
  // The dump passes three values in this order: the file name, the offset of the error and the
  // reader's own message.
  damaged_key_file,
  // Chosen over damaged_key_file when the error is at offset 0 and the bytes look like text. The
  // name is passed twice, because the second mark completes a command that the user can type.
  source_as_key_file,
  // The dump says this for an own_source failure and also for an unknown_source one, so it covers
  // a target that could not be told apart from the key file.
  dump_over_key_file,
  // The second value comes from standard_stream_name(), which names the closed descriptor.
  dump_output_closed,
  // The seconds are filled in from platform::LOCK_WAIT_SECONDS, so this text follows that constant
  // by itself.
  dump_output_locked,
  keys_banner,
  // Used when a key file was loaded; keys_banner serves the run in which the default key file does
  // not exist and keys are shown without bindings.
  keys_banner_with_file,
  // The 10 seconds in this text and in both banners are written out, not filled in. They have to
  // be changed together with IDLE_MS in driver/dump_main.cc, which is 10000 milliseconds.
  keys_idle,
  // Said at most once in a run of show_keys(), however many such keys are pressed.
  keys_unsent,
  keys_not_a_terminal,
  // in_order() takes this as the last message. When another one is added after it, the name there
  // must change too, or the build stops.
  keys_no_key_sequences,
};

struct DriverMessageRow {
  // Read by in_order() alone; say() goes by position and does not look at it.
  DriverMessage id;
  // The number of marks has to agree with the values that callers pass, which nothing here checks.
  std::string_view text;
};

// The array's size is deduced from the rows, which is why each one names its type.
inline constexpr std::array DRIVER_MESSAGES{
    // The usage lines are the programs' plain texts, which scripts may
    // match, and stay as short as they always were; the manuals' SYNOPSIS
    // and the help name every option.
    DriverMessageRow{DriverMessage::tarnkey_usage, "usage: tarnkey [-o output] [input]\n"},
    DriverMessageRow{DriverMessage::dump_usage, "usage: tarnkey-dump [-k] [-o output] [keyfile]\n"},
    DriverMessageRow{DriverMessage::lsp_usage,
                     "usage: tarnkey-lsp [--stdio]\n       tarnkey-lsp --format [file]\n"},
    DriverMessageRow{DriverMessage::version, "{}  version {}\n"},
    DriverMessageRow{DriverMessage::error_summary, "{} errors; no output produced\n"},
    DriverMessageRow{DriverMessage::no_home, "cannot find $HOME - using current directory\n"},
    // The C library's error report for a file, as perror prints it.
    DriverMessageRow{DriverMessage::system_error, "{}: {}\n"},
    DriverMessageRow{DriverMessage::system_error_unnamed, "{}\n"},
    DriverMessageRow{DriverMessage::standard_output, "{}: standard output: {}\n"},
    DriverMessageRow{DriverMessage::out_of_memory, "{}: out of memory\n"},
    DriverMessageRow{DriverMessage::key_file_as_source,
                     "tarnkey: {}: this is a compiled key file, not a source; tarnkey-dump {} "
                     "prints it as source\n"},
    DriverMessageRow{DriverMessage::own_source,
                     "tarnkey: {}: the key file would overwrite its own source\n"},
    DriverMessageRow{DriverMessage::unknown_source,
                     "tarnkey: {}: the system does not say whether this is the source, so the key "
                     "file is not written to it; name the source and the key file instead of "
                     "redirecting them\n"},
    DriverMessageRow{DriverMessage::closed_output,
                     "tarnkey: {}: {} is closed, so the key file cannot go there; "
                     "redirect it to a file, as in '-o - > tarn.ini'\n"},
    DriverMessageRow{DriverMessage::key_file_to_terminal,
                     "tarnkey: {}: this is a terminal, which would show the binary key file as "
                     "a screen of bytes; redirect it to a file, as in '-o - > tarn.ini', or "
                     "read it back with tarnkey-dump\n"},
    DriverMessageRow{DriverMessage::locked_key_file,
                     "tarnkey: {}: another program holds a lock on the key file; waited {} "
                     "seconds, and left the file as it was\n"},
    DriverMessageRow{DriverMessage::damaged_key_file, "tarnkey-dump: {}: offset {}: {}\n"},
    DriverMessageRow{DriverMessage::source_as_key_file,
                     "tarnkey-dump: {}: this looks like a source, not a compiled key file; "
                     "tarnkey -o KEYFILE {} compiles it\n"},
    DriverMessageRow{DriverMessage::dump_over_key_file,
                     "tarnkey-dump: {}: the source text would overwrite the key file that it is "
                     "printed from; name another output\n"},
    DriverMessageRow{DriverMessage::dump_output_closed,
                     "tarnkey-dump: {}: {} is closed; name a file instead\n"},
    DriverMessageRow{DriverMessage::dump_output_locked,
                     "tarnkey-dump: {}: another program holds a lock on this file; waited {} "
                     "seconds, and left it as it was\n"},
    DriverMessageRow{DriverMessage::keys_banner,
                     "Press keys to see how a source writes them. Press Ctrl-D twice, or no key "
                     "for 10 seconds, to end.\n"},
    DriverMessageRow{DriverMessage::keys_banner_with_file,
                     "Press keys to see how a source writes them, and what {} binds them to. "
                     "Press Ctrl-D twice, or no key for 10 seconds, to end.\n"},
    DriverMessageRow{DriverMessage::keys_idle, "No key for 10 seconds: ended.\n"},
    DriverMessageRow{DriverMessage::keys_unsent,
                     "tarnkey-dump: this console gave no escape sequence for a key that sends "
                     "one (such as Up or F5), so -k cannot show it; run it in Windows Terminal, "
                     "or in the console of Windows 10 or later\n"},
    DriverMessageRow{DriverMessage::keys_not_a_terminal,
                     "tarnkey-dump: -k shows the keys that you press, and standard input is no "
                     "terminal\n"},
    DriverMessageRow{DriverMessage::keys_no_key_sequences,
                     "tarnkey-dump: this console does not give keys as escape sequences (virtual "
                     "terminal input), so -k cannot show them; run it in Windows Terminal, or in "
                     "the console of Windows 10 or later\n"},
};

namespace driver_message_checks {
// If the rows of version and error_summary were swapped, for example, index 3 would hold the id 4,
// and the check would fail there.
constexpr bool in_order() {
  for (std::size_t i = 0; i < DRIVER_MESSAGES.size(); ++i)
    if (static_cast<std::size_t>(DRIVER_MESSAGES[i].id) != i) return false;
  // The loop alone would accept a table that lacks its last rows, since those present still match.
  // The last enumerator is 26, so 27 rows are required.
  return DRIVER_MESSAGES.size() ==
         static_cast<std::size_t>(DriverMessage::keys_no_key_sequences) + 1;
}
// Checked while compiling, so a misplaced row cannot turn into a wrong message at run time.
static_assert(in_order(), "DRIVER_MESSAGES must hold every message once, in the order of the enum");
}  // namespace driver_message_checks

/// The name of standard descriptor `descriptor` (0, 1 or 2) in messages:
/// "standard input", "standard output", "standard error".
constexpr std::string_view standard_stream_name(int descriptor) {
  constexpr std::string_view names[] = {"standard input", "standard output", "standard error"};
  // The range is tested before the array is indexed, so a value such as -1 or 3 gives the general
  // wording instead of a read outside the array.
  return descriptor >= 0 && descriptor <= 2 ? names[descriptor] : "a standard descriptor";
}

/// Writes the message `id` to `sink`, with `values` in its marks. Never
/// fails.
void say(MessageSink& sink, DriverMessage id, std::initializer_list<std::string_view> values = {});

}  // namespace tarnkey
