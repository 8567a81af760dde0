// The programs' own messages, in one table, a row per message: what
// tarnkey and tarnkey-dump say about their command line, their files and
// their run. "{}" marks the values, filled in order. The messages about a
// source's lines are the parser's, in parser/messages.h.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "parser/message_sink.h"

namespace tarnkey {

enum class DriverMessage : unsigned char {
  tarnkey_usage,
  dump_usage,
  version,
  error_summary,
  no_home,
  system_error,
  system_error_unnamed,
  standard_output,
  out_of_memory,
  key_file_as_source,
  own_source,
  unknown_source,
  damaged_key_file,
};

struct DriverMessageRow {
  DriverMessage id;
  std::string_view text;
};

inline constexpr std::array DRIVER_MESSAGES{
    DriverMessageRow{DriverMessage::tarnkey_usage, "usage: tarnkey [-o output] [input]\n"},
    DriverMessageRow{DriverMessage::dump_usage, "usage: tarnkey-dump [-V] [keyfile]\n"},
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
    DriverMessageRow{DriverMessage::damaged_key_file, "tarnkey-dump: {}: offset {}: {}\n"},
};

namespace driver_message_checks {
constexpr bool in_order() {
  for (std::size_t i = 0; i < DRIVER_MESSAGES.size(); ++i)
    if (static_cast<std::size_t>(DRIVER_MESSAGES[i].id) != i) return false;
  return DRIVER_MESSAGES.size() == static_cast<std::size_t>(DriverMessage::damaged_key_file) + 1;
}
static_assert(in_order(), "DRIVER_MESSAGES must hold every message once, in the order of the enum");
}  // namespace driver_message_checks

/// Writes the message `id` to `sink`, with `values` in its marks. Never
/// fails.
void say(MessageSink& sink, DriverMessage id, std::initializer_list<std::string_view> values = {});

}  // namespace tarnkey
