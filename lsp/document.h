// An open document: its text as the client edits it, its version, and the
// changes that the client sends, whole or as ranges.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/text_position.h"

namespace tarnkey::lsp {

struct Range {
  Position start;
  Position end;
};

/// The text is held with a gap where the last change was, so that a burst
/// of keystrokes in a long text moves only the bytes between them, not all
/// that follow each; reading the whole text closes the gap once.
class Document {
 public:
  Document(std::string text, std::int64_t version);

  /// Replaces `range`, or the whole text when there is none, with `text`.
  /// A range past the end is clamped to it; a range whose end comes before
  /// its start replaces nothing and inserts at its start.
  void change(const std::optional<Range>& range, std::string_view text, Encoding encoding);

  void set_version(std::int64_t version) { version_ = version; }

  /// The whole text, which stays valid until the next change.
  std::string_view text() const {
    move_gap(size_);
    return {buffer_.data(), size_};
  }
  std::int64_t version() const { return version_; }
  Lines lines() const { return {text(), has_cr_, starts_}; }

 private:
  void note_whole_text();
  // Moves the gap to the text's offset `at`; the bytes between cross it.
  // Const, as it changes no byte of the text.
  void move_gap(std::size_t at) const;
  // The byte of the text at `offset`, on either side of the gap.
  char at(std::size_t offset) const { return buffer_[offset < gap_at_ ? offset : offset + gap_]; }
  // Makes the text up to past the line end at or after `offset` lie before
  // the gap, where before_gap() reads it.
  void open_through_line(std::size_t offset) const;
  Lines before_gap() const { return {{buffer_.data(), gap_at_}, has_cr_, starts_}; }
  std::size_t offset_of_position(Position position, Encoding encoding) const;

  mutable std::string buffer_;  // the text, with gap_ bytes that hold nothing at gap_at_
  mutable std::size_t gap_at_ = 0;
  std::size_t gap_ = 0;
  std::size_t size_ = 0;  // the text's
  std::int64_t version_;
  bool has_cr_ = false;  // whether a CR may be in the text
  // Where each line starts, as the client counts lines; each change keeps
  // it up to date, reading no more of the text than the lines it touches.
  std::vector<std::size_t> starts_;
};

}  // namespace tarnkey::lsp
