/*
 * Builds default file names from the environment: default_key_file falls back on home_file_path,
 * which joins the first usable directory to the name.
 */
#include "driver/paths.h"

#include "driver/messages.h"
#include "driver/platform.h"

namespace tarnkey {

namespace {

std::optional<std::string> nonempty_environment(const char* variable) {
  auto value = platform::environment(variable);
  // An empty value becomes nullopt, so that home_file_path's loop goes on to the next variable.
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace

std::string join_path(std::string_view directory, std::string_view name) {
  std::string path;
  // With "/home/a" and "tarn.ini", 7 + 1 + 8 = 16 bytes.
  path.reserve(directory.size() + 1 + name.size());
  path.append(directory).append(1, platform::path_separator()).append(name);
  return path;
}

std::string home_file_path(std::string_view name, MessageSink& warnings) {
  for (const char* variable : {"HOME", "INIT"})
    if (const auto directory = nonempty_environment(variable)) return join_path(*directory, name);
  say(warnings, DriverMessage::no_home);
  return join_path(".", name);
}

std::string default_key_file(MessageSink& warnings) {
  // Bypasses nonempty_environment, so an empty value is returned too, without a warning.
  if (auto named = platform::environment("TARNKEY")) return *named;
  return home_file_path("tarn.ini", warnings);
}

}  // namespace tarnkey
