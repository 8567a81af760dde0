// The state of one compilation: the three output sections, which of them is
// current, the line number and the error count. Everything the parser does
// goes through one ParserState that the caller owns and passes explicitly.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "parser/actions.h"
#include "parser/constants.h"
#include "parser/message_sink.h"

namespace tarnkey {

/// The three sections, in the order they are written to the key file.
enum class SectionId : unsigned char { command = 0, line_edit = 1, variable = 2 };
inline constexpr std::array<SectionId, 3> ALL_SECTIONS{SectionId::command, SectionId::line_edit,
                                                       SectionId::variable};

/// How a section is named: in messages, by the control line that selects
/// it, and by its code in the key file.
struct SectionNames {
  std::string_view name;          // "command", "line-edit", "variable"
  std::string_view control_line;  // "#command", "#line-edit", "#env"
  unsigned char code;             // 'c', 'e', 'v'
};

inline constexpr std::array<SectionNames, 3> SECTION_NAMES{{
    {"command", "#command", 'c'},
    {"line-edit", "#line-edit", 'e'},
    {"variable", "#env", 'v'},
}};

constexpr const SectionNames& names_of(SectionId id) {
  return SECTION_NAMES[static_cast<std::size_t>(id)];
}

/// The action-name list of a section; empty for the variable section.
constexpr std::span<const ActionName> section_actions(SectionId id) {
  switch (id) {
    case SectionId::command:
      return COMMAND_ACTIONS;
    case SectionId::line_edit:
      return LINE_EDIT_ACTIONS;
    case SectionId::variable:
      break;
  }
  return {};
}

/// The index over the section's action list; null for the variable section.
constexpr const ActionIndex* section_index(SectionId id) {
  switch (id) {
    case SectionId::command:
      return &COMMAND_INDEX;
    case SectionId::line_edit:
      return &LINE_EDIT_INDEX;
    case SectionId::variable:
      break;
  }
  return nullptr;
}

/// Whether the parse can go on. `section_full` means a section ran out of
/// room: the message has been reported and the run must end at once.
enum class [[nodiscard]] Flow{go_on, section_full};

/// One output section: its action list and up to SECTION_CAPACITY bytes.
class SectionTable {
 public:
  const ActionIndex* actions = nullptr;  // null: a section of variables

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
  bool measuring() const { return measuring_; }
  /// The bytes appended, counting those a measuring section did not keep.
  std::size_t size() const { return fill_; }
  /// The bytes the section holds.
  std::span<const unsigned char> bytes() const {
    return {buffer_.data(), fill_ < buffer_.size() ? fill_ : buffer_.size()};
  }

 private:
  friend class EntryWriter;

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

/// Appends the bytes of entries to a section, as append_byte does to the
/// current one, but keeps its place in registers while lines are compiled,
/// and leaves it in the section when told to or when it goes out of scope.
/// Never pass one to a function that is not inlined where speed matters:
/// that keeps its place in memory again.
class EntryWriter {
 public:
  explicit EntryWriter(SectionTable& section) { start(section); }
  ~EntryWriter() { commit(); }
  EntryWriter(const EntryWriter&) = delete;
  EntryWriter& operator=(const EntryWriter&) = delete;

  /// Appends one byte; returns false, leaving the section as it was, when
  /// the section is full. Report it with report_section_full.
  bool put(unsigned char value) {
    if (next_ != end_) [[likely]] {
      *next_++ = value;
      return true;
    }
    if (!section_->measuring_) return false;
    ++beyond_;
    return true;
  }

  /// Leaves what was written in the section, for whoever reads it now;
  /// writing may go on after.
  void commit() { section_->fill_ = size(); }
  /// Writes to `section` from now on, after what it holds, which others
  /// may have appended to since the last commit.
  void resume(SectionTable& section) { start(section); }
  /// The section's size with what was written.
  std::size_t size() const {
    return static_cast<std::size_t>(next_ - section_->buffer_.data()) + beyond_;
  }

 private:
  void start(SectionTable& section) {
    section_ = &section;
    next_ = section.buffer_.data() + std::min(section.fill_, SECTION_CAPACITY);
    end_ = section.buffer_.data() + SECTION_CAPACITY;
    beyond_ = section.fill_ - static_cast<std::size_t>(next_ - section.buffer_.data());
  }

  SectionTable* section_;
  unsigned char* next_;
  unsigned char* end_;
  std::size_t beyond_;  // counted past the capacity by a measuring section
};

/// Empties every section and attaches its action list. The current section
/// stays as it is.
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
