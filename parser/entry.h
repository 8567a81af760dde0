// The entries of a source as they are written: which line binds which key
// to which action, or sets which variable. A compiler needs none of this;
// an editor shows it (outlines, hovers, completions), and gets it from the
// parse itself rather than from a second reading of the lines.
#pragma once

#include <cstdint>
#include <string>

#include "vocabulary/bytes.h"
#include "vocabulary/fields.h"
#include "vocabulary/sections.h"

namespace tarnkey {

/// One binding or variable line. The spans point into the line that the
/// sink is given with the record, and are valid during the call only.
struct EntryRecord {
  SectionId section{};
  Field key_field{};  // Field::key for a binding, Field::name for a variable
  std::int64_t line = 0;
  Bytes key;                 // the key, or the variable's name, as written
  Bytes action;              // a binding's action word; empty when there is none
  Bytes text;                // the extra text or the value; empty when there is none
  std::string compiled_key;  // the key's bytes as compiled (the name, for a variable)
};

/// Receives an entry record for each binding and variable line of a parse
/// that looks for warnings, in source order, as long as its section has
/// room. Receiving cannot fail from the parser's point of view.
class EntrySink {
 public:
  virtual void entry(const EntryRecord& record, Bytes line) = 0;

 protected:
  ~EntrySink() = default;
};

}  // namespace tarnkey
