#include "lsp/document.h"

#include <algorithm>

namespace tarnkey::lsp {

void Document::note_whole_text() {
  has_cr_ = text_.find('\r') != std::string::npos;
  starts_.clear();
  add_line_starts({text_, has_cr_}, 0, text_.size(), starts_);
}

void Document::change(const std::optional<Range>& range, std::string_view text, Encoding encoding) {
  if (!range) {
    text_.assign(text);
    note_whole_text();
    return;
  }
  const std::size_t start = offset_of(lines(), range->start, encoding);
  const std::size_t end = std::max(start, offset_of(lines(), range->end, encoding));
  text_.replace(start, end - start, text);
  // A CR that an edit removed leaves the flag set, which only costs time.
  has_cr_ = has_cr_ || text.find('\r') != std::string_view::npos;

  // The lines from the one before the edit's (whose CR may now meet an LF)
  // to the edit's end are read again; the starts after the old end shift.
  const auto first_after = std::upper_bound(starts_.begin(), starts_.end(), start);
  const auto kept = std::max<std::ptrdiff_t>(1, first_after - starts_.begin() - 1);
  std::vector<std::size_t> after;
  for (auto old = std::upper_bound(starts_.begin(), starts_.end(), end); old != starts_.end();
       ++old)
    after.push_back(*old - end + start + text.size());
  const std::size_t from = starts_[static_cast<std::size_t>(kept - 1)];
  starts_.resize(static_cast<std::size_t>(kept - 1));
  const std::size_t new_end = start + text.size();
  add_line_starts({text_, has_cr_}, from, new_end, starts_);
  for (const std::size_t shifted : after)
    if (shifted > starts_.back()) starts_.push_back(shifted);
}

}  // namespace tarnkey::lsp
