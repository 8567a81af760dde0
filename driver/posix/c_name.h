// A name as the C library takes it, ended by a NUL. A name short enough is
// copied to the stack, as most are, so that passing one costs no
// allocation.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace tarnkey::platform {

class CName {
 public:
  explicit CName(std::string_view name) {
    if (name.size() < small_.size()) {
      std::memcpy(small_.data(), name.data(), name.size());
      small_[name.size()] = '\0';
      text_ = small_.data();
    } else {
      large_ = name;
      text_ = large_.c_str();
    }
  }
  CName(const CName&) = delete;
  CName& operator=(const CName&) = delete;

  const char* c_str() const { return text_; }

 private:
  std::array<char, 256> small_;
  std::string large_;
  const char* text_;
};

}  // namespace tarnkey::platform
