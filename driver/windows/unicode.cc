/*
 * Both conversions call Windows twice: once to measure the result, once to fill a string of that
 * size.
 */
#include "driver/windows/unicode.h"

#include <windows.h>

namespace tarnkey::windows {

std::wstring to_utf16(std::string_view utf8) {
  // Windows rejects a source length of zero, so empty text returns before the calls.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), length);
  return text;
}

std::string to_utf8(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  // Counts bytes, with no terminating null because the size is explicit: the single unit U+20AC
  // gives 3.
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace tarnkey::windows
