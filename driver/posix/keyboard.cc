// Key presses from a POSIX terminal: raw mode through termios, and poll to
// tell the bytes of one key from those of the next.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "driver/platform.h"
#include "driver/posix/cleanup_signals.h"

namespace tarnkey::platform {

namespace {

// What the terminal was before the session, for the session and for the
// signal handler that puts it back.
struct termios saved_settings;

constexpr std::size_t MOST_BYTES_OF_A_KEY = 256;

// Waits at most `ms` for input: 1 when there is some, 0 when none came, -1
// with errno set.
int wait_for_input(int ms) {
  struct pollfd input {
    STDIN_FILENO, POLLIN, 0
  };
  for (;;) {
    const int ready = ::poll(&input, 1, ms);
    if (ready >= 0 || errno != EINTR) return ready;
  }
}

}  // namespace

std::optional<std::variant<KeyboardSession::Refusal, SystemError>> KeyboardSession::start() {
  if (!::isatty(STDIN_FILENO)) return Refusal::not_a_terminal;
  if (::tcgetattr(STDIN_FILENO, &saved_settings) != 0) return SystemError{errno};
  prepare_terminal_signals();
  struct termios raw = saved_settings;
  // No line editing, echo or signals from keys, and every byte as it is;
  // the output keeps its line ends.
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  {
    SignalHold hold;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return SystemError{errno};
    set_pending_terminal(&saved_settings);
  }
  started_ = true;
  return std::nullopt;
}

KeyboardSession::Press KeyboardSession::next(std::vector<unsigned char>& bytes, int idle_ms,
                                             int pause_ms) {
  bytes.clear();
  for (int wait = idle_ms; bytes.size() < MOST_BYTES_OF_A_KEY; wait = pause_ms) {
    const int ready = wait_for_input(wait);
    if (ready < 0) return {Press::Kind::failed, SystemError{errno}};
    if (ready == 0) break;
    unsigned char chunk[MOST_BYTES_OF_A_KEY];
    const ssize_t n = ::read(STDIN_FILENO, chunk, MOST_BYTES_OF_A_KEY - bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {Press::Kind::failed, SystemError{errno}};
    if (n == 0) return {bytes.empty() ? Press::Kind::closed : Press::Kind::key};
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return {bytes.empty() ? Press::Kind::idle : Press::Kind::key};
}

void KeyboardSession::stop() {
  if (!started_) return;
  started_ = false;
  SignalHold hold;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
  set_pending_terminal(nullptr);
}

}  // namespace tarnkey::platform
