#include "driver/paths.h"

#include <cstdlib>

namespace tarnkey {

namespace {

const char* nonempty_env(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::string join_path(std::string_view directory, std::string_view name) {
  std::string path;
  path.reserve(directory.size() + 1 + name.size());
  path.append(directory).append(1, '/').append(name);
  return path;
}

std::string home_file_path(std::string_view name, MessageSink& warnings) {
  const char* directory = nonempty_env("HOME");
  if (directory == nullptr) directory = nonempty_env("INIT");
  if (directory == nullptr) {
    warnings.write("cannot find $HOME - using current directory\n");
    directory = ".";
  }
  return join_path(directory, name);
}

std::string default_key_file(MessageSink& warnings) {
  if (const char* named = std::getenv("TARNKEY")) return named;
  return home_file_path("tarn.ini", warnings);
}

}  // namespace tarnkey
