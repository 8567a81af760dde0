// Default file names: the source and the key file live in the user's home
// directory, found from the environment. None of these functions fails.
#pragma once

#include <string>
#include <string_view>

#include "report/message_sink.h"

namespace tarnkey {

/// The directory, one separator of the system ("/", or a backslash on
/// Windows), and the name.
std::string join_path(std::string_view directory, std::string_view name);

/// `name` in the home directory: the value of HOME if set and not empty,
/// else of INIT if set and not empty, else "." after writing
/// "cannot find $HOME - using current directory\n" to `warnings` (each time
/// the fallback is taken).
std::string home_file_path(std::string_view name, MessageSink& warnings);

/// The key file a run writes when no -o is given: the value of TARNKEY if
/// the variable exists, even empty, else "tarn.ini" in the home directory.
std::string default_key_file(MessageSink& warnings);

}  // namespace tarnkey
