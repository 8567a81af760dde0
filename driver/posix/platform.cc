// The platform layer on POSIX systems: file descriptors, errno and the C
// library's environment. Names and texts are bytes, taken as UTF-8.
#include "driver/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "driver/posix/c_name.h"
#include "driver/posix/compat.h"
#include "driver/posix/standard_descriptors.h"
#include "driver/posix/write_all.h"

namespace tarnkey::platform {

// The text is copied at once, because strerror may reuse its buffer on a later call.
std::string describe(SystemError error) { return std::strerror(error.code); }

char path_separator() { return '/'; }

bool asks_for_help(std::string_view) { return false; }

std::string help_for_this_system(std::string_view help) { return std::string(help); }

std::string as_system_text(std::string_view text) { return std::string(text); }

// A variable that is set but empty gives an empty string; only an unset one gives nothing.
std::optional<std::string> environment(const char* name) {
  if (const char* value = std::getenv(name)) return value;
  return std::nullopt;
}

std::optional<SystemError> write_stream(Stream stream, std::string_view bytes) {
  const int fd = stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO;
  if (was_closed_at_start(fd)) return SystemError{EBADF};
  const int error =
      write_all(fd, {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
  if (error != 0) return SystemError{error};
  return std::nullopt;
}

bool input_is_terminal() { return isatty(STDIN_FILENO) == 1; }

// With SIGPIPE ignored, a write to a pipe without a reader fails with EPIPE, which write_stream
// can return, instead of ending the process.
std::optional<SystemError> fail_writes_to_closed_pipes() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  if (sigemptyset(&ignore.sa_mask) != 0 || sigaction(SIGPIPE, &ignore, nullptr) != 0)
    return SystemError{errno};
  return std::nullopt;
}

// ENOTDIR does not count: "a/b" where "a" is a regular file is another error.
bool is_missing_file(SystemError error) { return error.code == ENOENT; }

std::variant<InputFile, SystemError> InputFile::open(std::string_view name) {
  if (name == "-") {
    if (was_closed_at_start(STDIN_FILENO)) return SystemError{EBADF};
    // Not owned, so the destructor leaves standard input open.
    return InputFile(STDIN_FILENO, false, name);
  }
  // O_NOCTTY keeps a terminal opened by name from becoming the controlling terminal.
  const int fd = ::open(CName(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return SystemError{errno};
  return InputFile(fd, true, name);
}

InputFile::~InputFile() {
  if (owned_) ::close(static_cast<int>(handle_));
}

// One successful read may fill only part of `into`, so the caller goes on until the count is 0
// without an error, which is the end of the input. An empty `into` would look the same.
InputFile::Read InputFile::read(std::span<unsigned char> into) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), into.data(), into.size());
    if (n >= 0) return {static_cast<std::size_t>(n), std::nullopt};
    if (errno != EINTR) return {0, SystemError{errno}};
  }
}

}  // namespace tarnkey::platform
