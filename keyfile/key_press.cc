/*
 * Looks typed keys up in the entries of a decoded key file and words the result as one line of
 * text. key_press_line escapes the key, returns early for one that no binding can hold, then asks
 * look_up_key about the command and the line-edit section in turn. look_up_key relies on
 * split_keys, through begins_with_keys, to tell a prefix of whole keys from a mere prefix of
 * bytes. A KeyLookup points into the caller's contents, so those must stay alive and unchanged
 * while it is used.
 */
#include "keyfile/key_press.h"

#include <algorithm>
#include <variant>

#include "keyfile/dump.h"
#include "vocabulary/constants.h"
#include "vocabulary/formatting.h"
#include "vocabulary/terminal_keys.h"
#include "vocabulary/text_display.h"

namespace tarnkey {

namespace {

// Whether `key`, split into keys as a terminal sends them, begins with
// keys whose bytes are `keys`: "gg" begins with "g", but "\e[A", which an
// Up key sends at once, does not begin with Esc.
bool begins_with_keys(Bytes key, Bytes keys) {
  // The strict size test leaves equal keys to the caller and keeps std::equal from reading past
  // the end of `key`.
  if (key.size() <= keys.size() || !std::equal(keys.begin(), keys.end(), key.begin())) return false;
  std::size_t length = 0;
  // Adds up whole keys until they cover `keys`; a match needs a key boundary exactly there. "gg"
  // against "g" reaches 1 == 1, but "\e[A" against "\e" jumps to 3, past 1, and fails.
  for (const Bytes one : split_keys(key)) {
    length += one.size();
    if (length >= keys.size()) return length == keys.size();
  }
  return false;
}

}  // namespace

KeyLookup look_up_key(const KeyFileContents& contents, SectionId section, Bytes keys) {
  // The first entry that decides wins, so order matters: with "gg" ahead of "g", typing "g" waits
  // and the later exact binding is not reached.
  for (const Entry& entry : contents.section(section)) {
    if (std::holds_alternative<StopEntry>(entry)) return {KeyLookup::Kind::stopped};
    const auto* binding = std::get_if<BindingEntry>(&entry);
    if (binding == nullptr) continue;
    if (std::equal(binding->key.begin(), binding->key.end(), keys.begin(), keys.end()))
      return {KeyLookup::Kind::bound, binding};
    if (begins_with_keys(binding->key, keys)) return {KeyLookup::Kind::waits, binding};
  }
  return {};
}

bool waits_for_more(const KeyFileContents& contents, Bytes keys) {
  for (SectionId id : {SectionId::command, SectionId::line_edit})
    if (look_up_key(contents, id, keys).kind == KeyLookup::Kind::waits) return true;
  return false;
}

std::vector<Bytes> split_keys(Bytes bytes) {
  constexpr unsigned char ESC = 0x1B;
  std::vector<Bytes> keys;
  const unsigned char* p = bytes.data();
  const unsigned char* const end = p + bytes.size();
  // Each pass takes at least one byte, so the loop ends. An ESC right before another ESC stands
  // alone: "\e\e[A" gives "\e" and "\e[A".
  while (p != end) {
    const unsigned char* next = p + 1;
    if (*p == ESC && next != end && *next != ESC) {
      if (*next == '[') {
        // Parameters and intermediates, then a final byte.
        ++next;
        while (next != end && *next >= 0x20 && *next <= 0x3F) ++next;
        // A byte that cannot end the sequence is left to start the next key.
        if (next != end && *next >= 0x40 && *next <= 0x7E) ++next;
      } else if (*next == 'O' && next + 1 != end) {
        // The test for a byte after 'O' keeps this step in range; "\eO" at the end of the bytes
        // falls to the branch below and is one key of two bytes.
        next += 2;
      } else {
        next += std::max<std::size_t>(1, utf8_length(next, end));
      }
    } else if (*p != ESC) {
      next = p + std::max<std::size_t>(1, utf8_length(p, end));
    }
    keys.emplace_back(p, next);
    p = next;
  }
  return keys;
}

std::string key_press_line(Bytes key, const KeyFileContents* contents) {
  std::string line;
  append_escaped(line, key, Field::key);
  if (key.size() > static_cast<std::size_t>(MAX_KEY_CHARS)) {
    line += "  cannot be bound: a key holds at most ";
    append_number(line, MAX_KEY_CHARS);
    line += " characters, and this one has ";
    append_number(line, key.size());
    return line + "\n";
  }
  if (std::find(key.begin(), key.end(), 0) != key.end())
    return line + "  cannot be bound: a key cannot hold a null character\n";
  const std::string name = terminal_key_name(key);
  // Returning before the padding keeps trailing blanks off a line that has nothing more to say.
  if (contents == nullptr && name.empty()) return line + "\n";
  pad_to_action_column(line, 0);
  if (!name.empty()) {
    line += name;
    if (contents == nullptr) return line + "\n";
    line += "; ";
  }
  // `contents` is not null from here on: both the named and the unnamed case have returned without
  // it.
  for (SectionId id : {SectionId::command, SectionId::line_edit}) {
    if (id != SectionId::command) line += "; ";
    line += section_of(id).name;
    line += ": ";
    const KeyLookup lookup = look_up_key(*contents, id, key);
    switch (lookup.kind) {
      case KeyLookup::Kind::bound:
        append_action(line, id, *lookup.binding);
        break;
      case KeyLookup::Kind::waits:
        line += "waits for the next key of ";
        append_escaped(line, lookup.binding->key, Field::key);
        line += " (";
        append_action(line, id, *lookup.binding);
        line += ")";
        break;
      case KeyLookup::Kind::unbound:
        line += "not bound";
        break;
      case KeyLookup::Kind::stopped:
        line += "not bound before a stop entry";
        break;
    }
  }
  return line + "\n";
}

}  // namespace tarnkey
