// A program run in a pseudo-terminal, typed at as a user would: for the
// tests of shell completion, which only an interactive shell does, and of
// tarnkey-dump -k, which reads keys from a terminal in raw mode.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace tarnkey::testing {

class Terminal {
 public:
  /// Starts `argv` in a new pseudo-terminal, with the environment `env`
  /// and the working directory `cwd`. Throws if that cannot be done.
  Terminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
           const std::string& cwd);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  /// Types `keys`.
  void type(const std::string& keys);
  /// Reads what the program shows until `text` has appeared after the
  /// last call, or for at most thirty seconds. Returns what was read; it ends
  /// with `text` when that was found.
  std::string read_until(const std::string& text);
  /// Reads what the program shows until it has shown nothing for a fifth
  /// of a second.
  std::string read_until_quiet();

 private:
  // Reads until `text` appears, or, for an empty `text`, until nothing
  // came for `time`; for a text, `time` bounds the whole wait.
  std::string read_until_found_or(std::chrono::milliseconds time, const std::string& text);

  int master_ = -1;
  pid_t child_ = -1;
  std::string pending_;  // read after the last text found
};

}  // namespace tarnkey::testing
