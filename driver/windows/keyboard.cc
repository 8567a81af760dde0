// Key presses from a Windows console: with virtual terminal input, the
// console gives every key as the bytes that a terminal sends for it, as
// characters of key events; a wait on the console's handle tells the
// characters of one key from those of the next.
#include <windows.h>

#include "driver/platform.h"
#include "driver/windows/unicode.h"

namespace tarnkey::platform {

namespace {

// What the console was before the session, for the session and for the
// control handler that puts it back when the console goes away.
HANDLE console_input = INVALID_HANDLE_VALUE;
DWORD saved_mode = 0;

constexpr std::size_t MOST_BYTES_OF_A_KEY = 256;

BOOL WINAPI restore_on_close(DWORD event) {
  static_cast<void>(event);
  SetConsoleMode(console_input, saved_mode);
  return FALSE;
}

}  // namespace

std::optional<std::variant<KeyboardSession::Refusal, SystemError>> KeyboardSession::start() {
  console_input = GetStdHandle(STD_INPUT_HANDLE);
  if (console_input == nullptr || console_input == INVALID_HANDLE_VALUE ||
      !GetConsoleMode(console_input, &saved_mode))
    return Refusal::not_a_terminal;
  const DWORD raw = (saved_mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                      ENABLE_PROCESSED_INPUT | ENABLE_MOUSE_INPUT |
                                                      ENABLE_WINDOW_INPUT)) |
                    ENABLE_VIRTUAL_TERMINAL_INPUT;
  if (!SetConsoleMode(console_input, raw)) return Refusal::no_key_sequences;
  SetConsoleCtrlHandler(restore_on_close, TRUE);
  started_ = true;
  return std::nullopt;
}

KeyboardSession::Press KeyboardSession::next(std::vector<unsigned char>& bytes, int idle_ms,
                                             int pause_ms) {
  bytes.clear();
  std::wstring characters;
  for (int wait = idle_ms; bytes.size() + characters.size() < MOST_BYTES_OF_A_KEY;) {
    const DWORD waited = WaitForSingleObject(console_input, static_cast<DWORD>(wait));
    if (waited == WAIT_TIMEOUT) break;
    if (waited != WAIT_OBJECT_0)
      return {Press::Kind::failed, SystemError{static_cast<int>(GetLastError())}};
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (!ReadConsoleInputW(console_input, records, 64, &got))
      return {Press::Kind::failed, SystemError{static_cast<int>(GetLastError())}};
    bool unsent = false;
    for (DWORD i = 0; i < got; ++i) {
      const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
      if (records[i].EventType != KEY_EVENT || !key.bKeyDown) continue;
      if (key.uChar.UnicodeChar == 0) {
        const WORD k = key.wVirtualKeyCode;
        unsent = unsent || (k >= VK_PRIOR && k <= VK_DOWN) || k == VK_INSERT || k == VK_DELETE ||
                 (k >= VK_F1 && k <= VK_F12);
        continue;
      }
      characters.append(key.wRepeatCount == 0 ? 1 : key.wRepeatCount, key.uChar.UnicodeChar);
    }
    if (unsent && characters.empty() && bytes.empty()) return {Press::Kind::unsent};
    // Focus and other events give no character: the wait for a key goes on.
    if (!characters.empty()) wait = pause_ms;
  }
  const std::string text = windows::to_utf8(characters);
  bytes.assign(text.begin(), text.end());
  return {bytes.empty() ? Press::Kind::idle : Press::Kind::key};
}

void KeyboardSession::stop() {
  if (!started_) return;
  started_ = false;
  SetConsoleMode(console_input, saved_mode);
  SetConsoleCtrlHandler(restore_on_close, FALSE);
}

}  // namespace tarnkey::platform
