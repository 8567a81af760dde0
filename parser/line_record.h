// The lines of a source as they are written: which line selects a section
// or adds a stop entry, and which binds which key to which action or sets
// which variable. A compiler needs none of this; an editor shows it
// (outlines, hovers, completions, folding), and gets it from the parse
// itself rather than from a second reading of the text.
#pragma once

#include <cstdint>

#include "vocabulary/bytes.h"
#include "vocabulary/control_words.h"
#include "vocabulary/fields.h"
#include "vocabulary/sections.h"

namespace tarnkey {

/// Where an entry's fields are in its line: as bytes of the line while the
/// parser reads it (`Place` = Bytes), as offsets into a text in an editor.
/// A field that is not there is empty.
template <typename Place>
struct EntryPlaces {
  Place key;     // the key, or the variable's name
  Place action;  // a binding's action word
  Place text;    // a binding's extra text, or a variable's value
};

enum class LineKind : unsigned char {
  control,   // a control line: a section selected or a stop entry
  binding,   // a key bound in the command or line-edit section
  variable,  // a variable of the variable section
};

/// A control or entry line of a source, as the parser read it (without its
/// line end).
struct LineRecord {
  LineKind kind = LineKind::control;
  std::int64_t number = 0;                 // from 1
  SectionId section = SectionId::command;  // current when the line began
  Bytes line;
  const ControlWord* control = nullptr;  // LineKind::control
  // LineKind::binding and LineKind::variable: where the fields are, and
  // the key's bytes as compiled (the name, for a variable).
  const EntryPlaces<Bytes>* places = nullptr;
  Bytes compiled_key;
  Bytes compiled_text;  // the extra text's bytes as compiled (the value, for a variable)
  // Where the last line before this one that is not blank ends (a comment
  // too); null where there is none.
  const unsigned char* text_before_end = nullptr;
};

/// Receives a record for each control and entry line of a parse, in source
/// order, until the parse ends (a line whose entry fills its section gets
/// none). Comments and blank lines get none, so that a source of many costs
/// little; ParserState::last_text_end says where the last line that holds
/// anything ends. The record and the bytes it points to are valid during
/// the call only. Receiving cannot fail from the parser's point of view.
class LineSink {
 public:
  virtual void line(const LineRecord& record) = 0;

 protected:
  ~LineSink() = default;
};

}  // namespace tarnkey
