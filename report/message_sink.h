// Where finished text goes: the formatters and the programs write the texts
// a user should read to a sink. The programs pass one that writes to
// standard error; tests pass one that collects.
#pragma once

#include <string>
#include <string_view>

namespace tarnkey {

/// Receives finished message text, in the order the messages are made.
/// Writing cannot fail from the caller's point of view.
class MessageSink {
 public:
  virtual void write(std::string_view text) = 0;

 protected:
  ~MessageSink() = default;
};

/// A sink that keeps everything it is given, for tests and in-memory use.
class StringSink final : public MessageSink {
 public:
  void write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace tarnkey
