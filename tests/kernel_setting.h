// A setting of the machine's kernel (a file under /proc/sys, such as
// fs.protected_symlinks), given a value for a test and set back after it,
// whatever happens, or the test fails. A setting that has the value
// already is left alone; one that would change is changed only by a build
// configured with -DTARNKEY_SYSTEM_TESTS=ON (tests/run_all.sh), since it
// changes the machine for all else that runs on it. The tests that run at
// the same time take turns by a lock on its file, else one that ends would
// set it back while another still relies on it. A test that holds two
// takes them in the order of their names, so that two such tests never
// wait for each other.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "run_program.h"

namespace tarnkey::testing {

class KernelSetting {
 public:
  /// Gives `path` the value `value` (without the line end). set() is true
  /// where the setting has that value now: it had it already, or it was
  /// changed, which only a build configured with -DTARNKEY_SYSTEM_TESTS=ON
  /// does, as root. Where it is false, why_not() says why.
  KernelSetting(std::string path, const std::string& value)
      : path_(std::move(path)), lock_(::open(path_.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) {
      why_not_ = "no " + path_ + " here";
      return;
    }
    old_ = read_file(path_);
    if (old_ == value + "\n") {
      set_ = true;
      return;
    }
    if (!system_tests) {
      why_not_ = path_ + " is not " + value +
                 ", and a test changes the machine's settings only in a build configured with "
                 "-DTARNKEY_SYSTEM_TESTS=ON";
      return;
    }
    if (old_.empty() || ::access(path_.c_str(), W_OK) != 0) {
      why_not_ = "cannot change " + path_ + " here";
      return;
    }
    write_file(path_, value + "\n");
    changed_ = true;
    set_ = read_file(path_) == value + "\n";
    if (!set_) why_not_ = path_ + " did not take " + value;
  }
  /// Sets the old value back; where it does not hold, the test fails, and
  /// says so on standard error too, since the machine is left changed.
  ~KernelSetting() {
    if (changed_) {
      write_file(path_, old_);
      if (read_file(path_) != old_) {
        const std::string said = path_ + " could not be set back to " + old_ +
                                 "; the machine is left changed: set it by hand";
        std::fprintf(stderr, "%s\n", said.c_str());
        ADD_FAILURE() << said;
      }
    }
    if (lock_ >= 0) ::close(lock_);
  }
  KernelSetting(const KernelSetting&) = delete;
  KernelSetting& operator=(const KernelSetting&) = delete;
  bool set() const { return set_; }
  const std::string& why_not() const { return why_not_; }

 private:
#ifdef TARNKEY_SYSTEM_TESTS
  static constexpr bool system_tests = true;
#else
  static constexpr bool system_tests = false;
#endif
  std::string path_;
  int lock_;
  std::string old_;
  bool set_ = false;
  bool changed_ = false;
  std::string why_not_;
};

}  // namespace tarnkey::testing
