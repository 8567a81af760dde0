// The state of one compilation: the three output sections, which of them is
// current, the line number, the error count and where findings go.
// Everything the parser does goes through one ParserState that the caller
// owns and passes explicitly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parser/diagnostic.h"
#include "parser/entry.h"
#include "vocabulary/bytes.h"
#include "vocabulary/constants.h"
#include "vocabulary/sections.h"

namespace tarnkey {

/// Whether the parse can go on. `section_full` means a section ran out of
/// room: the finding has been reported and the run must end.
enum class [[nodiscard]] Flow{go_on, section_full};

/// One output section: up to SECTION_CAPACITY bytes of entries.
class SectionTable {
 public:
  /// Appends one byte. Past SECTION_CAPACITY it is only counted, so that a
  /// line that does not fit can tell how much room it needed; see full().
  void append(unsigned char value) {
    // Counted before the byte is stored, which may alias the count.
    const std::size_t at = fill_++;
    if (at < buffer_.size()) [[likely]]
      buffer_[at] = value;
  }
  void clear() { fill_ = 0; }
  /// The bytes appended, counting those past the capacity.
  std::size_t size() const { return fill_; }
  /// Whether more was appended than the section holds.
  bool full() const { return fill_ > buffer_.size(); }
  /// The bytes the section holds.
  Bytes bytes() const { return {buffer_.data(), fill_ < buffer_.size() ? fill_ : buffer_.size()}; }

 private:
  std::array<unsigned char, SECTION_CAPACITY> buffer_;  // only the bytes below fill_ are set
  std::size_t fill_ = 0;
};

struct ParserState {
  /// Findings go to `diagnostic_sink`, which must outlive the state; with
  /// `with_warnings`, warnings too. The sections start reset and the
  /// command section is current.
  explicit ParserState(DiagnosticSink& diagnostic_sink, bool with_warnings = false);

  SectionTable& section(SectionId id) { return sections[static_cast<std::size_t>(id)]; }
  const SectionTable& section(SectionId id) const { return sections[static_cast<std::size_t>(id)]; }

  std::array<SectionTable, 3> sections;
  SectionId current = SectionId::command;
  std::int64_t line_number = 0;
  std::int64_t error_count = 0;  // the findings that are errors
  bool look_for_warnings;
  DiagnosticSink* sink;
  // Where the entries go, for an editor; null: nowhere. Only a parse that
  // looks for warnings gives them.
  EntrySink* entry_sink = nullptr;

  // The line being dispatched, which findings point into.
  Bytes line;

  // The line of the first stop entry of each section; 0: none yet.
  std::array<std::int64_t, 3> stop_lines{};

  // Every key bound so far, for duplicates; kept where warnings are looked
  // for.
  struct BoundKey {
    SectionId section;
    std::string key;  // the key's bytes as compiled
    std::int64_t line;
    std::size_t begin, end;  // the key as written, in its line
  };
  std::vector<BoundKey> keys;
};

/// The bytes of the three sections, in the order of ALL_SECTIONS, as the
/// key file writer takes them.
std::array<Bytes, 3> section_bytes(const ParserState& state);

/// Empties every section. The current section stays as it is.
void reset_sections(ParserState& state);

}  // namespace tarnkey
