#include "editor/analysis.h"

#include <algorithm>

#include "parser/parser_state.h"
#include "parser/source.h"

namespace tarnkey::editor {

namespace {

class Collector final : public DiagnosticSink, public LineSink {
 public:
  Collector(std::string_view text, Analysis& analysis)
      : base_(reinterpret_cast<const unsigned char*>(text.data())),
        size_(text.size()),
        analysis_(&analysis) {}

  void receive(const Diagnostic& diagnostic, Bytes line) override {
    if (analysis_->findings.size() == MAX_FINDINGS) {
      ++analysis_->findings_left_out;
      return;
    }
    // The related line is an earlier one, whose record came first.
    const std::size_t related =
        diagnostic.related.line != 0 ? start_of(diagnostic.related.line) : 0;
    const std::size_t start =
        line.data() != nullptr ? offset_of(line.data()) : start_of(diagnostic.line);
    analysis_->findings.push_back({diagnostic, start, related});
  }

  void line(const LineRecord& record) override {
    const std::size_t begin = offset_of(record.line.data());
    const std::size_t end = begin + record.line.size();
    note_block(record, {begin, end});
    // The parser ends a line at its LF; a CR before it is its line end too.
    std::size_t next = end;
    if (next < size_ && base_[next] == '\r') ++next;
    if (next < size_ && base_[next] == '\n') ++next;
    const auto span = [&](Bytes part) {
      if (part.empty()) return Span{};
      const std::size_t at = offset_of(part.data());
      return Span{at, at + part.size()};
    };
    EntryPlaces<Span> places;
    if (record.places != nullptr)
      places = {span(record.places->key), span(record.places->action), span(record.places->text)};
    analysis_->lines.push_back({record.kind,
                                record.number,
                                record.section,
                                {begin, end},
                                next,
                                record.control,
                                places,
                                std::string(text_of(record.compiled_key)),
                                std::string(text_of(record.compiled_text))});
  }

 private:
  // The parser reads the text in place, so its lines point into it.
  std::size_t offset_of(const unsigned char* p) const {
    return static_cast<std::size_t>(p - base_);
  }

  // Where the line `number` starts, for a finding about a line that the
  // parser gave no text of (the whole source, said of line 1) or about an
  // earlier entry.
  std::size_t start_of(std::int64_t number) const {
    const std::vector<Line>& lines = analysis_->lines;
    const auto line =
        std::lower_bound(lines.begin(), lines.end(), number,
                         [](const Line& one, std::int64_t wanted) { return one.number < wanted; });
    return line != lines.end() && line->number == number ? line->text.begin : 0;
  }

  // A section's block: its control line starts it, and every line that is
  // not blank takes its end on; the command section's block, before any
  // control line, starts with the text and is there once an entry is.
  void note_block(const LineRecord& record, Span line) {
    std::vector<SectionBlock>& blocks = analysis_->blocks;
    if (record.kind == LineKind::control && record.control->selects) {
      end_block(record.text_before_end);
      blocks.push_back({*record.control->selects, line, line});
      return;
    }
    if (blocks.empty() && record.kind != LineKind::control)
      blocks.push_back({SectionId::command, {}, {0, line.end}});
    if (!blocks.empty()) blocks.back().block.end = line.end;
  }

 public:
  // The last block takes on the lines up to `text_end`, the end of the
  // last line before the next block that is not blank (comments after its
  // entries).
  void end_block(const unsigned char* text_end) {
    if (analysis_->blocks.empty() || text_end == nullptr) return;
    Span& block = analysis_->blocks.back().block;
    block.end = std::max(block.end, offset_of(text_end));
  }

 private:
  const unsigned char* base_;
  std::size_t size_;
  Analysis* analysis_;
};

}  // namespace

Analysis analyse(std::string_view text) {
  Analysis analysis;
  Collector collector(text, analysis);
  ParserState state(collector, true);
  state.line_sink = &collector;
  static_cast<void>(compile_source(state, bytes_of(text)));
  collector.end_block(state.last_text_end);
  for (SectionId id : ALL_SECTIONS)
    analysis.section_bytes[static_cast<std::size_t>(id)] = state.section(id).size();
  return analysis;
}

const Line* Analysis::line_at(std::size_t offset) const {
  const auto after =
      std::upper_bound(lines.begin(), lines.end(), offset,
                       [](std::size_t at, const Line& line) { return at < line.text.begin; });
  if (after == lines.begin()) return nullptr;
  const Line& line = *(after - 1);
  // The last line of a text without a line end holds the text's end.
  const bool holds = offset < line.next || (line.next == line.text.end && offset == line.next);
  return holds ? &line : nullptr;
}

SectionId Analysis::section_at(std::size_t line_start) const {
  const auto after =
      std::lower_bound(lines.begin(), lines.end(), line_start,
                       [](const Line& line, std::size_t at) { return line.text.begin < at; });
  if (after == lines.begin()) return SectionId::command;
  const Line& last = *(after - 1);
  return last.kind == LineKind::control && last.control->selects ? *last.control->selects
                                                                 : last.section;
}

Span on_one_line(std::string_view text, Span span, std::size_t offset) {
  for (std::size_t at = span.begin; at < offset && at < span.end; ++at)
    if (text[at] == '\r' || text[at] == '\n') span.begin = at + 1;
  for (std::size_t at = std::max(offset, span.begin); at < span.end; ++at)
    if (text[at] == '\r' || text[at] == '\n') {
      span.end = at;
      break;
    }
  return span;
}

Span line_around(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::size_t before = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
  const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
  std::size_t end = text.find('\n', offset);
  if (end == std::string_view::npos) end = text.size();
  if (end > start && text[end - 1] == '\r' && end < text.size()) --end;
  return {start, end};
}

}  // namespace tarnkey::editor
