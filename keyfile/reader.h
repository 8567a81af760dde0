// Reads a key file back into its entries (layout in keyfile/format.h). The
// reader is strict: it accepts exactly what the compiler can write, and
// names the offset and what it found of anything else.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "vocabulary/bytes.h"
#include "vocabulary/sections.h"

namespace tarnkey {

/// A key bound to an action. `action` is the code without EXTRA_FLAG.
struct BindingEntry {
  Bytes key;
  unsigned char action;
  std::optional<Bytes> extra;
};

struct VariableEntry {
  Bytes name;
  Bytes value;
};

struct StopEntry {};

using Entry = std::variant<BindingEntry, VariableEntry, StopEntry>;

/// The entries of the three sections, in file order. The byte spans point
/// into the file's bytes, which must outlive them.
struct KeyFileContents {
  std::array<std::vector<Entry>, 3> sections;

  std::vector<Entry>& section(SectionId id) { return sections[static_cast<std::size_t>(id)]; }
  const std::vector<Entry>& section(SectionId id) const {
    return sections[static_cast<std::size_t>(id)];
  }
};

/// Where a key file is wrong and how: "expected ..., found ...".
struct ReadError {
  std::size_t offset = 0;
  std::string message;
};

/// Decodes `file`. Checks, in order: the magic number; for each section its
/// code ('c', 'e', 'v'), its length field (first byte below 64), that it fits
/// in the file and in SECTION_CAPACITY, and every entry in it; then the 'x'
/// code, the end mark "End" and that nothing follows. Returns the contents,
/// or the first fault found. Never reads outside `file`.
std::variant<KeyFileContents, ReadError> read_key_file(Bytes file);

}  // namespace tarnkey
