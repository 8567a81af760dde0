#include "vocabulary/terminal_keys.h"

#include "vocabulary/notation.h"

namespace tarnkey {

namespace {

constexpr unsigned char ESC = 0x1B;

std::string_view name_of(std::string_view bytes) {
  for (const TerminalKey& key : TERMINAL_KEYS)
    if (bytes_written_by(key.source) == bytes) return key.name;
  return {};
}

}  // namespace

std::string terminal_key_name(Bytes sequence) {
  const std::string_view bytes = text_of(sequence);
  if (const std::string_view name = name_of(bytes); !name.empty()) return std::string(name);
  if (bytes.size() == 2 && static_cast<unsigned char>(bytes[0]) == ESC) {
    // Alt and a key, as terminals that send ESC before it send it.
    const auto second = static_cast<unsigned char>(bytes[1]);
    if (second == ESC) return "Alt-Esc";
    if (second > 0x20 && second < 0x7F) return std::string("Alt-") + bytes[1];
    return {};
  }
  if (bytes.size() < 3 || static_cast<unsigned char>(bytes[0]) != ESC) return {};
  const char final = bytes.back();
  if (bytes[1] == 'O' && bytes.size() == 3) {  // a cursor key in application mode
    if (std::string_view("ABCDHF").find(final) == std::string_view::npos) return {};
    return std::string(name_of(std::string{'\x1b', '[', final}));
  }
  if (bytes[1] != '[') return {};
  // "\e[1;M" and a letter, or "\e[N;M~": M - 1 holds the modifiers.
  const std::string_view parameters = bytes.substr(2, bytes.size() - 3);
  const std::size_t semicolon = parameters.find(';');
  if (semicolon == std::string_view::npos || semicolon + 2 != parameters.size()) return {};
  const int modifiers = parameters.back() - '1';
  if (modifiers < 1 || modifiers > 7) return {};
  const std::string_view number = parameters.substr(0, semicolon);
  std::string base;
  if (final == '~') {
    base = "\x1b[" + std::string(number) + "~";
  } else if (number == "1") {
    // F1 to F4 send "\eOP" to "\eOS" alone, and "\e[1;MP" with a modifier.
    base = std::string{'\x1b', final >= 'P' && final <= 'S' ? 'O' : '[', final};
  }
  const std::string_view name = name_of(base);
  if (name.empty()) return {};
  std::string named;
  if (modifiers & 1) named += "Shift-";
  if (modifiers & 2) named += "Alt-";
  if (modifiers & 4) named += "Ctrl-";
  return named.append(name);
}

}  // namespace tarnkey
