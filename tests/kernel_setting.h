// A setting of the machine's kernel (a file under /proc/sys, such as
// fs.protected_symlinks), given a value for a test and set back after it,
// whatever happens. The setting is the machine's: tests that run at the
// same time take turns by a lock on its file, else one that ends would set
// it back while another still relies on it. A test that holds two takes
// them in the order of their names, so that two such tests never wait for
// each other.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "run_program.h"

namespace tarnkey::testing {

class KernelSetting {
 public:
  /// Sets `path` to `value` (without the line end). set() is false where
  /// it could not be set here: not root, or no such setting.
  KernelSetting(std::string path, const std::string& value)
      : path_(std::move(path)), lock_(::open(path_.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) return;
    old_ = read_file(path_);
    if (old_.empty()) return;
    if (::access(path_.c_str(), W_OK) != 0) return;
    write_file(path_, value + "\n");
    set_ = read_file(path_) == value + "\n";
  }
  ~KernelSetting() {
    if (set_) write_file(path_, old_);
    if (lock_ >= 0) ::close(lock_);
  }
  KernelSetting(const KernelSetting&) = delete;
  KernelSetting& operator=(const KernelSetting&) = delete;
  bool set() const { return set_; }

 private:
  std::string path_;
  int lock_;
  std::string old_;
  bool set_ = false;
};

}  // namespace tarnkey::testing
