// What the warnings remember from one line to the next: the keys bound so
// far, for duplicates, and the first stop entry of each section. Only the
// warnings and the state that owns it see it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "parser/diagnostic.h"
#include "vocabulary/sections.h"

namespace tarnkey {

struct WarningMemory {
  struct BoundKey {
    SectionId section;
    std::string key;  // the key's bytes as compiled
    Place written;    // the key as written
  };
  std::vector<BoundKey> keys;
  // The line of the first stop entry of each section; 0: none yet.
  std::array<std::int64_t, 3> stop_lines{};
};

}  // namespace tarnkey
