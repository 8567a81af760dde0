#include "lsp/document.h"

#include <algorithm>

namespace tarnkey::lsp {

void Document::note_whole_text() { has_cr_ = text_.find('\r') != std::string::npos; }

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
}

}  // namespace tarnkey::lsp
