#include "lsp/document.h"

#include <algorithm>
#include <cstring>

namespace tarnkey::lsp {

namespace {

// What a gap grows by, beyond what one change needs.
constexpr std::size_t GAP_ROOM = 64 * 1024;

}  // namespace

Document::Document(std::string text, std::int64_t version)
    : buffer_(std::move(text)), version_(version) {
  size_ = gap_at_ = buffer_.size();
  note_whole_text();
}

void Document::note_whole_text() {
  has_cr_ = text().find('\r') != std::string::npos;
  starts_.clear();
  add_line_starts({text(), has_cr_}, 0, size_, starts_);
}

void Document::move_gap(std::size_t at) const {
  char* const base = buffer_.data();
  if (at < gap_at_)
    std::memmove(base + at + gap_, base + at, gap_at_ - at);
  else if (at > gap_at_)
    std::memmove(base + gap_at_, base + gap_at_ + gap_, at - gap_at_);
  gap_at_ = at;
}

void Document::open_through_line(std::size_t offset) const {
  std::size_t end = offset;
  while (end < size_ && at(end) != '\n' && at(end) != '\r') ++end;
  // Past a CR LF too, which line_at reads as one line end.
  move_gap(std::min(size_, end + 2));
}

std::size_t Document::offset_of_position(Position position, Encoding encoding) const {
  if (position.line >= static_cast<std::int64_t>(starts_.size())) return size_;
  open_through_line(starts_[static_cast<std::size_t>(std::max<std::int64_t>(0, position.line))]);
  return offset_of(before_gap(), position, encoding);
}

void Document::change(const std::optional<Range>& range, std::string_view text, Encoding encoding) {
  if (!range) {
    buffer_.assign(text);
    size_ = gap_at_ = buffer_.size();
    gap_ = 0;
    note_whole_text();
    return;
  }
  const std::size_t start = offset_of_position(range->start, encoding);
  const std::size_t end = std::max(start, offset_of_position(range->end, encoding));

  // The removed bytes join the gap, and the new ones fill it.
  move_gap(end);
  gap_at_ = start;
  gap_ += end - start;
  size_ -= end - start;
  if (gap_ < text.size()) {
    std::string bigger;
    bigger.reserve(size_ + text.size() + GAP_ROOM);
    bigger.append(buffer_, 0, gap_at_);
    bigger.append(text.size() + GAP_ROOM, '\0');
    bigger.append(buffer_, gap_at_ + gap_, std::string::npos);
    buffer_ = std::move(bigger);
    gap_ = text.size() + GAP_ROOM;
  }
  std::memcpy(buffer_.data() + gap_at_, text.data(), text.size());
  gap_at_ += text.size();
  gap_ -= text.size();
  size_ += text.size();
  // A CR that an edit removed leaves the flag set, which only costs time.
  has_cr_ = has_cr_ || text.find('\r') != std::string_view::npos;

  // The lines from the one before the edit's (whose CR may now meet an LF)
  // to the edit's end are read again; the starts after the old end shift
  // by what the edit added, in place.
  const std::size_t new_end = start + text.size();
  const auto line = std::upper_bound(starts_.begin(), starts_.end(), start) - starts_.begin() - 1;
  const auto from = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, line - 1));
  const auto tail = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), end) -
                                             starts_.begin());
  open_through_line(new_end);
  std::vector<std::size_t> read_again;
  add_line_starts(before_gap(), starts_[from], new_end, read_again);
  starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(from),
                starts_.begin() + static_cast<std::ptrdiff_t>(tail));
  starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(from), read_again.begin(),
                 read_again.end());
  for (std::size_t i = from + read_again.size(); i < starts_.size(); ++i)
    starts_[i] = starts_[i] - end + new_end;
}

}  // namespace tarnkey::lsp
