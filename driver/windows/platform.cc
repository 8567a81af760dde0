// The platform layer on Windows: Win32 handles and error codes, wide file
// names and environment. Texts are converted to and from UTF-8 here.
#include "driver/platform.h"

#include <windows.h>

#include <array>

#include "driver/windows/unicode.h"
#include "vocabulary/formatting.h"

namespace tarnkey::platform {

namespace {

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Call it right after the failing call, before another system call replaces the thread's error
// code.
SystemError last_error() { return SystemError{static_cast<int>(GetLastError())}; }

// Writes to a console in UTF-16, which shows every character whatever the
// console's code page; `carry` keeps the start of a UTF-8 character that
// the last write cut.
bool write_console(HANDLE console, std::string_view bytes, std::string& carry) {
  std::string text = carry + std::string(bytes);
  std::size_t whole = text.size();
  // Looks back for the lead byte of the last character. Three bytes are enough, since a cut
  // character lacks at least one of its four at most. With text ending in E2 82, back = 1 is a
  // continuation byte and back = 2 finds E2 with length 3, so both bytes are carried and the next
  // write puts them in front.
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (length > back) whole = text.size() - back;
    break;
  }
  carry = text.substr(whole);
  const std::wstring wide = windows::to_utf16(std::string_view(text).substr(0, whole));
  const wchar_t* data = wide.data();
  std::size_t left = wide.size();
  while (left != 0) {
    DWORD written = 0;
    // The console may take less than it is given, so the loop moves on by what was written.
    const DWORD chunk = static_cast<DWORD>(left < 16384 ? left : 16384);
    if (!WriteConsoleW(console, data, chunk, &written, nullptr)) return false;
    data += written;
    left -= written;
  }
  return true;
}

}  // namespace

std::string describe(SystemError error) {
  wchar_t* text = nullptr;
  // The system allocates the text, which LocalFree must release once it is copied. Inserts are
  // ignored because no arguments are passed for placeholders such as %1.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error.code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0) return "error " + number_text(error.code);
  std::wstring_view message(text, length);
  // System messages end in a line break, which would split the caller's one-line report.
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.remove_suffix(1);
  std::string described = windows::to_utf8(message);
  LocalFree(text);
  return described;
}

char path_separator() { return '\\'; }

bool asks_for_help(std::string_view argument) { return argument == "/?"; }

// Puts a carriage return before every newline, so "a\nb" becomes "a\r\nb"; one that is already
// there is not detected and would be doubled. The reserve allows for a line end every 16
// characters, and more only make the string grow.
std::string as_system_text(std::string_view text) {
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

std::string help_for_this_system(std::string_view help) {
  // Environment variables as cmd writes them, and the manual pages as the
  // zip holds them.
  std::string text;
  for (std::size_t at = 0; at < help.size();) {
    if (help[at] == '$') {
      // The name runs over capital letters only, so "$HOME," becomes "%HOME%,".
      std::size_t end = at + 1;
      while (end < help.size() && help[end] >= 'A' && help[end] <= 'Z') ++end;
      text += '%';
      text.append(help.substr(at + 1, end - at - 1));
      text += '%';
      at = end;
      continue;
    }
    bool page = false;
    for (std::string_view name : {"tarnkey-dump(1)", "tarnkey(1)", "tarnkey(5)"}) {
      // Near the end substr gives a shorter piece, which simply does not match. "tarnkey(5)"
      // becomes "doc\tarnkey.5.html", with the single digit after the parenthesis as the section.
      if (help.substr(at, name.size()) != name) continue;
      const std::size_t open = name.find('(');
      text += "doc\\";
      text.append(name.substr(0, open));
      text += '.';
      text += name[open + 1];
      text += ".html";
      at += name.size();
      page = true;
      break;
    }
    if (!page) text += help[at++];
  }
  return text;
}

std::optional<std::string> environment(const char* name) {
  const std::wstring wide_name = windows::to_utf16(name);
  std::wstring value(64, L'\0');
  for (;;) {
    // A variable that is set but empty also gives length 0, and success need not reset the error
    // code; without this an old code could pass for "not found".
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // A value that fits gives its length without the terminator, one that does not gives the size
    // needed with it. 63 characters fit in the first 64; 64 characters give 65, and the second
    // round returns 64. The loop also covers a value that grows between the calls.
    if (length < value.size()) {
      value.resize(length);
      return windows::to_utf8(value);
    }
    value.resize(length);
  }
}

bool input_is_terminal() {
  DWORD mode = 0;
  // The mode can be read only from a console, so a file, a pipe or a missing handle gives false.
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Windows has no signal for a pipe that no one reads: the write fails.
std::optional<SystemError> fail_writes_to_closed_pipes() { return std::nullopt; }

std::optional<SystemError> write_stream(Stream stream, std::string_view bytes) {
  // One carry for each stream, kept between calls, so that a character cut in the output is never
  // completed with bytes of an error message.
  static std::array<std::string, 2> carries;
  const bool output = stream == Stream::output;
  const HANDLE handle = GetStdHandle(output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return SystemError{ERROR_INVALID_HANDLE};
  DWORD mode = 0;
  // Only a console needs UTF-16; a file or a pipe gets the bytes unchanged.
  if (GetConsoleMode(handle, &mode)) {
    if (!write_console(handle, bytes, carries[output ? 0 : 1])) return last_error();
    return std::nullopt;
  }
  while (!bytes.empty()) {
    DWORD written = 0;
    // The count is a 32-bit DWORD, so a larger size would be cut off; at most 1 GiB goes out at a
    // time.
    const DWORD chunk = static_cast<DWORD>(bytes.size() < (1u << 30) ? bytes.size() : (1u << 30));
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return last_error();
    bytes.remove_prefix(written);
  }
  return std::nullopt;
}

bool is_missing_file(SystemError error) {
  // The second code is for a missing directory on the way to the file.
  return error.code == ERROR_FILE_NOT_FOUND || error.code == ERROR_PATH_NOT_FOUND;
}

std::variant<InputFile, SystemError> InputFile::open(std::string_view name) {
  if (name == "-") {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return SystemError{ERROR_INVALID_HANDLE};
    // Standard input is borrowed: with `owned_` false the destructor leaves it open.
    return InputFile(reinterpret_cast<std::intptr_t>(input), false, name);
  }
  // Others may go on reading, writing or renaming the source meanwhile.
  const HANDLE file = CreateFileW(windows::to_utf16(name).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  return InputFile(reinterpret_cast<std::intptr_t>(file), true, name);
}

InputFile::~InputFile() {
  if (owned_) CloseHandle(as_handle(handle_));
}

// May return fewer bytes than asked for. Zero bytes without an error means the end of the input,
// so an empty `into` would look the same.
InputFile::Read InputFile::read(std::span<unsigned char> into) {
  DWORD got = 0;
  const DWORD chunk = static_cast<DWORD>(into.size() < (1u << 30) ? into.size() : (1u << 30));
  if (ReadFile(as_handle(handle_), into.data(), chunk, &got, nullptr)) return {got, std::nullopt};
  // A pipe whose writer has gone is at its end.
  if (GetLastError() == ERROR_BROKEN_PIPE) return {0, std::nullopt};
  return {0, last_error()};
}

}  // namespace tarnkey::platform
