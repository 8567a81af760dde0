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

class Document {
 public:
  Document(std::string text, std::int64_t version) : text_(std::move(text)), version_(version) {
    note_whole_text();
  }

  /// Replaces `range`, or the whole text when there is none, with `text`.
  /// A range past the end is clamped to it; a range whose end comes before
  /// its start replaces nothing and inserts at its start.
  void change(const std::optional<Range>& range, std::string_view text, Encoding encoding);

  void set_version(std::int64_t version) { version_ = version; }

  const std::string& text() const { return text_; }
  std::int64_t version() const { return version_; }
  Lines lines() const { return {text_, has_cr_, starts_}; }

 private:
  void note_whole_text();

  std::string text_;
  std::int64_t version_;
  bool has_cr_ = false;  // whether a CR may be in the text
  // Where each line starts, as the client counts lines; each change keeps
  // it up to date, reading no more of the text than the lines it touches.
  std::vector<std::size_t> starts_;
};

}  // namespace tarnkey::lsp
