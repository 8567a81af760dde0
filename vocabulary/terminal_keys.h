// The keys that terminals send as escape sequences, as xterm and the
// terminals that follow it send them, with the names that other programs
// give them ("Up", "PageDown", "F5"): what a source writes for each, and
// the name of what a terminal sent.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "vocabulary/bytes.h"

namespace tarnkey {

struct TerminalKey {
  std::string_view name;    // as other programs' notations name it
  std::string_view source;  // how a source writes what the key sends
};

inline constexpr std::array<TerminalKey, 35> TERMINAL_KEYS{{
    {"Up", "\\e[A"},
    {"Down", "\\e[B"},
    {"Right", "\\e[C"},
    {"Left", "\\e[D"},
    {"Home", "\\e[H"},
    {"End", "\\e[F"},
    {"PageUp", "\\e[5~"},
    {"PgUp", "\\e[5~"},
    {"PageDown", "\\e[6~"},
    {"PgDn", "\\e[6~"},
    {"Insert", "\\e[2~"},
    {"Ins", "\\e[2~"},
    {"Delete", "\\e[3~"},
    {"Del", "\\e[3~"},
    {"F1", "\\eOP"},
    {"F2", "\\eOQ"},
    {"F3", "\\eOR"},
    {"F4", "\\eOS"},
    {"F5", "\\e[15~"},
    {"F6", "\\e[17~"},
    {"F7", "\\e[18~"},
    {"F8", "\\e[19~"},
    {"F9", "\\e[20~"},
    {"F10", "\\e[21~"},
    {"F11", "\\e[23~"},
    {"F12", "\\e[24~"},
    {"Esc", "\\e"},
    {"Escape", "\\e"},
    {"Tab", "\\t"},
    {"Enter", "\\r"},
    {"Return", "\\r"},
    {"BS", "\\177"},
    // Home and End as tmux, screen and the Linux console send them, after
    // xterm's, which a name finds first; Shift-Tab, which xterm sends so.
    {"Home", "\\e[1~"},
    {"End", "\\e[4~"},
    {"Shift-Tab", "\\e[Z"},
}};

/// The key that other programs call `name`, in any case; null if none.
constexpr const TerminalKey* find_terminal_key(std::string_view name) {
  for (const TerminalKey& key : TERMINAL_KEYS) {
    if (key.name.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      };
      same = lower(key.name[i]) == lower(name[i]);
    }
    if (same) return &key;
  }
  return nullptr;
}

/// The name of the key that usually sends `sequence`: a row of
/// TERMINAL_KEYS (the first of its names), with "Shift-", "Alt-" and
/// "Ctrl-" before it where the sequence carries xterm's modifier parameter
/// ("\e[1;5D" is "Ctrl-Left", "\e[5;2~" "Shift-PageUp"); a cursor key in
/// application mode ("\eOA") is the key itself; ESC before a character
/// that a terminal shows, or before ESC, is Alt with it ("\ev" is
/// "Alt-v", "\e\e" "Alt-Esc"). Empty when no key of the table sends it.
std::string terminal_key_name(Bytes sequence);

}  // namespace tarnkey
