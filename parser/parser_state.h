// The state of one compilation: the three output sections, which of them is
// current, the line number, the error count and where findings go.
// Everything the parser does goes through one ParserState that the caller
// owns and passes explicitly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "parser/diagnostic.h"
#include "parser/line_record.h"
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

/// Where a finding is: the number of its line (from 1) and the line's
/// text, which the finding's byte range is in.
struct LineAt {
  std::int64_t number = 0;
  Bytes text;
};

// What the warnings remember from line to line (the keys bound so far, the
// stop entries); only the warnings know what it holds.
struct WarningMemory;

struct ParserState {
  /// Findings go to `diagnostic_sink`, which must outlive the state; with
  /// `with_warnings`, warnings too. The sections start reset and the
  /// command section is current.
  explicit ParserState(DiagnosticSink& diagnostic_sink, bool with_warnings = false);
  ~ParserState();
  ParserState(const ParserState&) = delete;
  ParserState& operator=(const ParserState&) = delete;

  SectionTable& section(SectionId id) { return sections[static_cast<std::size_t>(id)]; }
  const SectionTable& section(SectionId id) const { return sections[static_cast<std::size_t>(id)]; }

  /// The line being dispatched, where most findings are.
  LineAt current_line() const { return {line_number, line}; }
  /// Whether each line is looked at whole: for warnings, or for an editor.
  bool reads_closely() const { return look_for_warnings || line_sink != nullptr; }

  std::array<SectionTable, 3> sections;
  SectionId current = SectionId::command;
  std::int64_t line_number = 0;
  std::int64_t error_count = 0;  // the findings that are errors
  const bool look_for_warnings;
  DiagnosticSink* sink;
  // Where the records of the lines go, for an editor; null: nowhere.
  LineSink* line_sink = nullptr;
  // Where a line sink is set: where the last line read that is not blank
  // ends; null before there is one. (Comments are not all read where
  // nothing reads closely.)
  const unsigned char* last_text_end = nullptr;

  // The line being dispatched, which findings point into.
  Bytes line;

  // Null where warnings are not looked for.
  std::unique_ptr<WarningMemory> warning_memory;
};

/// The bytes of the three sections, in the order of ALL_SECTIONS, as the
/// key file writer takes them.
std::array<Bytes, 3> section_bytes(const ParserState& state);

/// Empties every section. The current section stays as it is.
void reset_sections(ParserState& state);

}  // namespace tarnkey
