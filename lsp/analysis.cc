/*
 * Runs the compiler's parse over a document and keeps what it reports as offsets into the text.
 * analyse makes one Collector both the diagnostic and the entry sink of the parser state, and the
 * Collector turns the parser's pointers back into offsets. section_blocks and section_at do not
 * use that parse: they walk the lines through for_each_parser_line and look at control lines
 * alone.
 */
#include "lsp/analysis.h"

#include <algorithm>

#include "parser/cursor.h"
#include "parser/dispatch.h"
#include "parser/entry.h"
#include "parser/parser_state.h"
#include "parser/source.h"

namespace tarnkey::lsp {

namespace {

Bytes line_bytes(std::string_view text, Span line) {
  return bytes_of(text.substr(line.begin, line.end - line.begin));
}

// Gives `visit` each of the parser's lines of `text` in order, as from
// parser_line_at, until it returns false.
template <typename Visit>
void for_each_parser_line(std::string_view text, Visit visit) {
  // An empty text has no lines, and a final LF starts no further one. The search for the LF begins
  // at line.end, so it steps over a CR that the span left out.
  for (std::size_t start = 0; start < text.size();) {
    const Span line = parser_line_at(text, start);
    if (!visit(line)) return;
    const std::size_t newline = text.find('\n', line.end);
    if (newline == std::string_view::npos) return;
    start = newline + 1;
  }
}

// The offset of the parser's line `number` (from 1; 0 for a finding about
// the whole source); the text's end for a line past it.
std::size_t start_of_line(std::string_view text, std::int64_t number) {
  if (number <= 1) return 0;
  // Stays at the text's end if the walk runs out of lines before reaching `number`.
  std::size_t found = text.size();
  std::int64_t at = 1;
  for_each_parser_line(text, [&](Span line) {
    if (at++ != number) return true;
    found = line.begin;
    return false;
  });
  return found;
}

class Collector final : public DiagnosticSink, public EntrySink {
 public:
  // Keeps a view and a pointer, so the text and the analysis must both outlive the collector.
  Collector(std::string_view text, Analysis& analysis) : text_(text), analysis_(&analysis) {}

  void report(const Diagnostic& diagnostic, Bytes line) override {
    // Findings past the maximum are counted but not stored, and no offsets are worked out for
    // them.
    if (analysis_->findings.size() == MAX_FINDINGS) {
      ++analysis_->findings_left_out;
      return;
    }
    // The related line is an earlier binding, whose entry (the entries are
    // in line order) knows where it starts.
    std::size_t related = 0;
    if (diagnostic.related_line != 0) {
      const std::vector<Entry>& entries = analysis_->entries;
      // The binary search spares a walk through the text for each finding; start_of_line is the
      // fallback when no recorded entry is on that line.
      const auto entry =
          std::lower_bound(entries.begin(), entries.end(), diagnostic.related_line,
                           [](const Entry& one, std::int64_t number) { return one.line < number; });
      related = entry != entries.end() && entry->line == diagnostic.related_line
                    ? entry->line_start
                    : start_of_line(text_, diagnostic.related_line);
    }
    analysis_->findings.push_back({diagnostic, line_start(line, diagnostic.line), related});
  }

  void entry(const EntryRecord& record, Bytes line) override {
    const std::size_t start = line_start(line, record.line);
    const auto span = [&](Bytes part) {
      // An empty part need not point into the line, so it gets an empty span and no pointer
      // subtraction.
      if (part.empty()) return Span{};
      // Needs `part` to lie within `line`: two bytes that begin 3 into a line starting at 40 give
      // the span 43 to 45.
      const auto begin = start + static_cast<std::size_t>(part.data() - line.data());
      return Span{begin, begin + part.size()};
    };
    analysis_->entries.push_back({record.section, record.key_field, record.line, start,
                                  span(record.key), span(record.action), span(record.text),
                                  record.compiled_key});
  }

 private:
  // Where `line`, the parser's line `number`, starts: the parser reads the
  // text in place, so its lines point into it, but for a finding about the
  // whole source.
  std::size_t line_start(Bytes line, std::int64_t number) const {
    const auto* base = reinterpret_cast<const unsigned char*>(text_.data());
    // The end of the text counts as inside, since an empty last line may point there. Any other
    // pointer is resolved by its line number.
    if (line.data() != nullptr && line.data() >= base && line.data() <= base + text_.size())
      return static_cast<std::size_t>(line.data() - base);
    return start_of_line(text_, number);
  }

  std::string_view text_;
  Analysis* analysis_;
};

bool is_blank_line(Bytes line) { return std::all_of(line.begin(), line.end(), is_blank); }

}  // namespace

Analysis analyse(std::string_view text) {
  Analysis analysis;
  Collector collector(text, analysis);
  ParserState state(collector, true);
  state.entry_sink = &collector;
  // The result can be dropped because the findings have reached the collector by the time this
  // returns.
  static_cast<void>(compile_source(state, bytes_of(text)));
  for (SectionId id : ALL_SECTIONS)
    analysis.section_bytes[static_cast<std::size_t>(id)] = state.section(id).size();
  return analysis;
}

// An LF belongs to the line it ends: in "ab\ncd" offset 2 gives 0 to 2, and offset 3 gives 3 to 5.
// Offset 0 is handled apart because offset - 1 would wrap and search the whole text.
Span parser_line_at(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::size_t before = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
  const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
  std::size_t end = text.find('\n', offset);
  if (end == std::string_view::npos) end = text.size();
  // Drops a CR only when an LF follows, so one at the very end of the text stays in the line. The
  // test against `start` keeps an empty line from looking at the byte before it.
  if (end > start && text[end - 1] == '\r' && end < text.size()) --end;
  return {start, end};
}

std::vector<SectionBlock> section_blocks(std::string_view text) {
  std::vector<SectionBlock> blocks;
  bool any_control = false;
  for_each_parser_line(text, [&](Span line) {
    const Bytes bytes = line_bytes(text, line);
    const ControlWord* control = control_word_of(bytes);
    // A control word that selects no section falls through to the branch below and, like any line
    // that is not blank, extends the current block.
    if (control != nullptr && control->selects) {
      blocks.push_back({*control->selects, line, line});
      any_control = true;
    } else if (!is_blank_line(bytes)) {
      // Opens the command block at offset 0, taking in the lines already passed. A line that
      // strip_line empties does not open it, though it does extend a block that is already open.
      if (!any_control && blocks.empty() && !strip_line(bytes).empty())
        blocks.push_back({SectionId::command, {}, {0, line.end}});
      if (!blocks.empty()) blocks.back().block.end = line.end;
    }
    return true;
  });
  return blocks;
}

SectionId section_at(std::string_view text, std::size_t offset) {
  SectionId section = SectionId::command;
  for_each_parser_line(text, [&](Span line) {
    // Stops at the first line that starts at or after `offset`, so a control line takes effect
    // just past its first byte, not at its own start.
    if (line.begin >= offset) return false;
    if (const ControlWord* control = control_word_of(line_bytes(text, line));
        control != nullptr && control->selects)
      section = *control->selects;
    return true;
  });
  return section;
}

}  // namespace tarnkey::lsp
