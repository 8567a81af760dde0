// Where a binding or variable line's fields are, as the parse finds them
// where a line is read closely (for warnings, or for an editor), and the
// parse of one entry that learns them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "parser/findings.h"
#include "parser/line_feed.h"
#include "parser/parser_state.h"
#include "parser/warnings.h"
#include "vocabulary/bytes.h"
#include "vocabulary/constants.h"
#include "vocabulary/fields.h"

namespace tarnkey {

/// The fields of the entry that a binding or variable line appended, as
/// written in the line.
struct EntryShape {
  Field key_field;          // Field::key or Field::name
  std::size_t fill_before;  // the bytes its section held before the entry
  EntryPlaces<Bytes> places;
  const unsigned char* end =
      nullptr;             // where the entry's text ends: at a comment, or the line's end
  bool bound = false;      // a binding's key got a known action
  bool erroneous = false;  // the line had an error
};

/// The key's bytes as the entry holds them (the name, for a variable): from
/// where the line's entry starts in the current section up to the 0x00 that
/// ends the key.
inline Bytes compiled_key(const ParserState& state, const EntryShape& entry) {
  const auto bytes = state.section(state.current).bytes().subspan(entry.fill_before);
  const auto* end = static_cast<const unsigned char*>(std::memchr(bytes.data(), 0, bytes.size()));
  return {bytes.data(), end != nullptr ? end : bytes.data() + bytes.size()};
}

/// The extra text's bytes as the entry holds them (the value, for a
/// variable): after the key's 0x00 and an action code that carries
/// EXTRA_FLAG, up to the 0x00 that ends it. Empty where there is none.
inline Bytes compiled_text(const ParserState& state, const EntryShape& entry) {
  const auto bytes = state.section(state.current).bytes().subspan(entry.fill_before);
  const Bytes key = compiled_key(state, entry);
  const std::size_t code_at = key.size() + 1;
  if (code_at >= bytes.size() || (bytes[code_at] & EXTRA_FLAG) == 0) return {};
  const auto rest = bytes.subspan(code_at + 1);
  const auto* end = static_cast<const unsigned char*>(std::memchr(rest.data(), 0, rest.size()));
  return {rest.data(), end != nullptr ? end : rest.data() + rest.size()};
}

/// Runs `parse`, which compiles one entry into `section` and, given an
/// EntryShape, says where its fields are; where an editor reads along,
/// then gives it the line, and where warnings are looked for, looks at
/// what the parse appended with check_entry. Ends the entry: a full section
/// is reported, and returned, as end_entry does.
template <typename Parse>
inline Flow parse_and_check(ParserState& state, SectionTable& section, Field key_field,
                            Parse parse) {
  const std::size_t fill_before = section.size();
  if (!state.reads_closely()) [[likely]] {
    parse(nullptr);
  } else {
    EntryShape shape{key_field, fill_before, {}};
    const std::int64_t errors = state.error_count;
    parse(&shape);
    shape.erroneous = state.error_count != errors;
    if (!section.full()) {
      if (state.line_sink != nullptr) give_entry_line(state, shape);
      if (state.look_for_warnings) check_entry(state, shape);
    }
  }
  return end_entry(state, section, fill_before);
}

}  // namespace tarnkey
