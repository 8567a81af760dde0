#include "vocabulary/key_notation.h"

#include <algorithm>

#include "vocabulary/notation.h"
#include "vocabulary/terminal_keys.h"

namespace tarnkey {

namespace {

constexpr char ESC = '\x1b';

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The modifiers, as xterm numbers them in its modifier parameter, less one.
enum Modifier : unsigned { shift = 1, alt = 2, ctrl = 4 };

struct ModifierWord {
  std::string_view word;
  Modifier modifier;
};

constexpr ModifierWord MODIFIER_WORDS[] = {
    {"ctrl", ctrl}, {"control", ctrl}, {"alt", alt}, {"meta", alt}, {"shift", shift},
};

// The modifier that `text` starts with, before its "-" or "+", and how long
// the two are; none where it starts with none.
std::optional<std::pair<Modifier, std::size_t>> modifier_at(std::string_view text,
                                                            bool in_brackets) {
  std::size_t separator = 0;
  while (separator < text.size() && text[separator] != '-' && text[separator] != '+') ++separator;
  if (separator == text.size()) separator = std::string_view::npos;
  // A modifier needs a key after it: "C-" alone is no chord.
  if (separator == std::string_view::npos || separator == 0 || separator + 1 == text.size())
    return std::nullopt;
  const std::string_view word = text.substr(0, separator);
  if (word.size() == 1 && text[separator] == '-') {
    const char c = word[0];
    // A lower-case "s-" is the super key of emacs-like editors.
    if (c == 'C' || c == 'c') return std::pair{ctrl, separator + 1};
    if (c == 'M' || c == 'm' || c == 'A' || c == 'a') return std::pair{alt, separator + 1};
    if (c == 'S' || (c == 's' && in_brackets)) return std::pair{shift, separator + 1};
    return std::nullopt;
  }
  for (const ModifierWord& named : MODIFIER_WORDS)
    if (same_word(word, named.word)) return std::pair{named.modifier, separator + 1};
  return std::nullopt;
}

// The bytes that a key named `name` sends with `modifiers`, as xterm sends
// them; empty where it sends none that a source can write.
std::string named_key_bytes(const TerminalKey& key, unsigned modifiers) {
  std::string bytes = bytes_written_by(key.source);
  if (modifiers == 0) return bytes;
  if (modifiers == shift && same_word(key.name, "Tab")) return "\x1b[Z";
  const bool csi = bytes.size() >= 3 && bytes[0] == ESC && (bytes[1] == '[' || bytes[1] == 'O');
  if (!csi) {
    // Esc, Tab, Enter and Backspace: Alt sends ESC before them.
    return modifiers == alt ? ESC + bytes : std::string();
  }
  // "\e[A" and "\eOP" take "1;M" before their letter, "\e[5~" ";M" before
  // its "~", where M is one more than the modifiers.
  const char parameter = static_cast<char>('1' + modifiers);
  if (bytes.back() == '~') return bytes.substr(0, bytes.size() - 1) + ';' + parameter + '~';
  return std::string{ESC, '[', '1', ';', parameter, bytes.back()};
}

// The bytes of a character `c` with `modifiers`; empty where no terminal
// sends them, or a key file cannot hold them.
std::string character_bytes(char c, unsigned modifiers) {
  if (modifiers & shift) {
    if (!is_letter(c)) return {};
    c = static_cast<char>(c & ~0x20);
  }
  if (modifiers & ctrl) {
    // Ctrl with a letter or one of "@[\]^_"; Ctrl-@ would be a 0x00.
    if (!is_letter(c) && std::string_view("[\\]^_").find(c) == std::string_view::npos) return {};
    c = static_cast<char>(c & 0x1F);
  }
  std::string bytes(1, c);
  return modifiers & alt ? ESC + bytes : bytes;
}

// The first of the names of what `key` sends ("PageUp" for "PgUp"), which
// tarnkey-dump -k says too.
std::string_view first_name(const TerminalKey& key) {
  for (const TerminalKey& row : TERMINAL_KEYS)
    if (row.source == key.source) return row.name;
  return key.name;
}

std::string meaning_of(unsigned modifiers, std::string_view key) {
  std::string meaning;
  if (modifiers & shift) meaning += "Shift-";
  if (modifiers & alt) meaning += "Alt-";
  if (modifiers & ctrl) meaning += "Ctrl-";
  return meaning.append(key);
}

}  // namespace

std::optional<OtherNotation> read_other_notation(std::string_view written) {
  std::string_view rest = written;
  const bool in_brackets = rest.size() >= 3 && rest.front() == '<' && rest.back() == '>';
  // Most keys are a character or an escape sequence, in no notation: a
  // modifier needs its "-" or "+".
  if (!in_brackets &&
      std::none_of(rest.begin(), rest.end(), [](char c) { return c == '-' || c == '+'; }))
    return std::nullopt;
  if (in_brackets) rest = rest.substr(1, rest.size() - 2);
  unsigned modifiers = 0;
  for (;;) {
    // Readline writes a backslash before each modifier: "\C-f", "\M-\C-v".
    const bool backslash = !in_brackets && rest.size() > 1 && rest[0] == '\\';
    const auto found = modifier_at(rest.substr(backslash ? 1 : 0), in_brackets);
    if (!found) break;
    modifiers |= found->first;
    rest = rest.substr(found->second + (backslash ? 1 : 0));
  }
  // A name alone is a key's name only in brackets: "Up" may be two keys.
  if (modifiers == 0 && !in_brackets) return std::nullopt;

  std::string bytes, key;
  if (rest.size() == 1 && rest[0] > ' ' && rest[0] < 0x7F) {
    // A character alone in brackets is no notation: "<a>" may be meant.
    if (modifiers == 0) return std::nullopt;
    bytes = character_bytes(rest[0], modifiers);
    key = std::string(1, (modifiers & (ctrl | shift)) && is_letter(rest[0])
                             ? static_cast<char>(rest[0] & ~0x20)
                             : rest[0]);
  } else if (same_word(rest, "Space")) {
    bytes = character_bytes(' ', modifiers);
    key = "Space";
  } else if (const TerminalKey* named = find_terminal_key(same_word(rest, "CR") ? "Enter" : rest)) {
    bytes = named_key_bytes(*named, modifiers);
    key = first_name(*named);
  }
  if (bytes.empty()) return std::nullopt;
  OtherNotation found;
  found.meaning = modifiers == 0 ? "the " + key + " key" : meaning_of(modifiers, key);
  append_escaped(found.source, bytes_of(bytes), Field::key);
  return found;
}

}  // namespace tarnkey
