// The state of one compilation: the three output sections, which of them is
// current, the line number and the error count. Everything the parser does
// goes through one ParserState that the caller owns and passes explicitly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "parser/message_sink.h"
#include "vocabulary/bytes.h"
#include "vocabulary/constants.h"
#include "vocabulary/sections.h"

namespace tarnkey {

/// Whether the parse can go on. `section_full` means a section ran out of
/// room: the message has been reported and the run must end at once.
enum class [[nodiscard]] Flow{go_on, section_full};

/// One output section: up to SECTION_CAPACITY bytes of entries.
class SectionTable {
 public:
  /// Appends one byte; returns false, leaving the section as it was, when
  /// the section already holds SECTION_CAPACITY bytes. A section that only
  /// measures counts the bytes past its capacity instead, and never fails.
  bool append(unsigned char value) {
    if (fill_ < buffer_.size()) [[likely]] {
      buffer_[fill_++] = value;
      return true;
    }
    if (!measuring_) return false;
    ++fill_;
    return true;
  }
  void clear() { fill_ = 0; }
  /// Makes the section count what it cannot hold; see append.
  void measure_only() { measuring_ = true; }
  /// The bytes appended, counting those a measuring section did not keep.
  std::size_t size() const { return fill_; }
  /// The bytes the section holds.
  Bytes bytes() const { return {buffer_.data(), fill_ < buffer_.size() ? fill_ : buffer_.size()}; }

 private:
  std::array<unsigned char, SECTION_CAPACITY> buffer_;  // only the bytes below fill_ are set
  std::size_t fill_ = 0;
  bool measuring_ = false;
};

struct DetailedReport;

struct ParserState {
  /// Messages go to `sink`, which must outlive the state. The sections start
  /// reset and the command section is current.
  explicit ParserState(MessageSink& message_sink);

  SectionTable& section(SectionId id) { return sections[static_cast<std::size_t>(id)]; }
  const SectionTable& section(SectionId id) const { return sections[static_cast<std::size_t>(id)]; }

  std::array<SectionTable, 3> sections;
  SectionId current = SectionId::command;
  std::int64_t line_number = 0;
  std::int64_t error_count = 0;
  MessageSink* sink;
  /// Null for plain messages; otherwise what detailed messages need
  /// (parser/diagnostics.h), owned by the caller.
  DetailedReport* detail = nullptr;
};

/// The bytes of the three sections, in the order of ALL_SECTIONS, as the
/// key file writer takes them.
std::array<Bytes, 3> section_bytes(const ParserState& state);

/// Empties every section. The current section stays as it is.
void reset_sections(ParserState& state);

/// Reports "too many commands" for the current line, or in detail which
/// section is full and how much room the line needed; returns
/// Flow::section_full.
[[gnu::cold, gnu::noinline]] Flow report_section_full(ParserState& state);

/// Writes "line N: message\n" to the sink and counts one error.
[[gnu::cold, gnu::noinline]] void report_line_error(ParserState& state, std::string_view message);

/// Appends one byte to the current section. When the section is full it
/// reports "too many commands" for the current line and returns
/// Flow::section_full; the caller must stop parsing.
inline Flow append_byte(ParserState& state, unsigned char value) {
  if (state.section(state.current).append(value)) [[likely]]
    return Flow::go_on;
  return report_section_full(state);
}

}  // namespace tarnkey
