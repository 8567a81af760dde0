// Keys as other programs write them, which a source may hold by mistake:
// "<C-x>" and "<S-Tab>" of vi-like editors, "C-M-v" of emacs-like ones,
// "\C-f" of readline, "Ctrl+F" and "alt-v" of menus and manuals, a key in
// quotes. What each names, and how a source writes what that key sends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnkey {

struct OtherNotation {
  std::string meaning;  // "Ctrl-F", "Shift-Tab", "the Up key"
  std::string source;   // how a source writes what the key sends: "^F", "\e[Z"
};

/// What `written`, a key as a source line holds it, names in another
/// program's notation: a key name in angle brackets ("<Up>", "<CR>",
/// "<Space>"), or modifiers and a key ("C-x", "<C-Left>", "C-M-v",
/// "Ctrl+F", "\M-v"), each modifier a letter (C, M, A; S only in capitals
/// or in brackets) or a word (Ctrl, Control, Alt, Meta, Shift, in any case)
/// and "-" or "+". None where it names no key that a source can write, or
/// where the notation reads as what it means already. Never fails.
std::optional<OtherNotation> read_other_notation(std::string_view written);

}  // namespace tarnkey
