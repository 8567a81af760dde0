// What a key file does with one key, as the pager looks it up, and the line
// that tarnkey-dump -k prints for a key that was pressed. Neither fails.
#pragma once

#include <string>
#include <vector>

#include "keyfile/reader.h"
#include "vocabulary/bytes.h"
#include "vocabulary/sections.h"

namespace tarnkey {

/// What a section does with the keys typed so far: the pager looks its
/// entries up in file order and takes the first binding whose key is the
/// keys typed, or begins with them as whole keys, as split_keys splits it
/// (then it waits for the next key), and stops at a stop entry.
struct KeyLookup {
  enum class Kind {
    bound,    // `binding` is what the keys do
    waits,    // `binding`'s key begins with them: the pager waits for more
    unbound,  // the pager's own binding of the keys, if any, applies
    stopped,  // a stop entry comes first: the pager's own binding is off
  };
  Kind kind = Kind::unbound;
  const BindingEntry* binding = nullptr;
};

KeyLookup look_up_key(const KeyFileContents& contents, SectionId section, Bytes keys);

/// Whether the pager waits for another key after `keys` in either section.
bool waits_for_more(const KeyFileContents& contents, Bytes keys);

/// The keys in `bytes`, which arrived together: split as terminals send
/// keys, by the grammar of their sequences: ESC "[" parameters and a final
/// byte; ESC "O" and one character; ESC and one character, for Alt and the
/// character; ESC alone; a UTF-8 character; any other single byte. A
/// sequence that the bytes cut short is a key of its own.
std::vector<Bytes> split_keys(Bytes bytes);

/// The line for a key press: the key as a source writes it (the keys typed
/// so far, where the one before it began bindings), padded to the column of
/// a dump's actions, then the name of the key that usually sends it
/// (terminal_key_name) where it has one, and, when `contents` is given,
/// what the command and the line-edit section do with it; or why no source
/// can bind it (too long, or holding a 0x00). Ends with a newline.
std::string key_press_line(Bytes key, const KeyFileContents* contents);

}  // namespace tarnkey
