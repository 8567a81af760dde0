#include "lsp/analysis.h"

#include <cstring>

#include "parser/dispatch.h"
#include "parser/entry.h"
#include "parser/parser_state.h"
#include "parser/source.h"

namespace tarnkey::lsp {

namespace {

// The offset of the parser's line `number` (from 1): after number - 1 LFs.
std::size_t start_of_line(std::string_view text, std::int64_t number) {
  std::size_t start = 0;
  for (std::int64_t line = 1; line < number; ++line) {
    const std::size_t newline = text.find('\n', start);
    if (newline == std::string_view::npos) return text.size();
    start = newline + 1;
  }
  return start;
}

class Collector final : public DiagnosticSink, public EntrySink {
 public:
  Collector(std::string_view text, Analysis& analysis) : text_(text), analysis_(&analysis) {}

  void report(const Diagnostic& diagnostic, Bytes line) override {
    if (analysis_->findings.size() == MAX_FINDINGS) {
      ++analysis_->findings_left_out;
      return;
    }
    std::size_t related = 0;
    if (diagnostic.related_line != 0) {
      related = start_of_line(text_, diagnostic.related_line);
      for (const Entry& entry : analysis_->entries)
        if (entry.line == diagnostic.related_line) related = entry.line_start;
    }
    analysis_->findings.push_back({diagnostic, line_start(line, diagnostic.line), related});
  }

  void entry(const EntryRecord& record, Bytes line) override {
    const std::size_t start = line_start(line, record.line);
    const auto span = [&](Bytes part) {
      if (part.empty()) return Span{};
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
    if (line.data() != nullptr && line.data() >= base && line.data() <= base + text_.size())
      return static_cast<std::size_t>(line.data() - base);
    return start_of_line(text_, number);
  }

  std::string_view text_;
  Analysis* analysis_;
};

Bytes line_bytes(std::string_view text, Span line) {
  return bytes_of(text.substr(line.begin, line.end - line.begin));
}

bool is_blank_line(Bytes line) {
  for (const unsigned char c : line)
    if (c != ' ' && c != '\t') return false;
  return true;
}

}  // namespace

Analysis analyse(std::string_view text) {
  Analysis analysis;
  Collector collector(text, analysis);
  ParserState state(collector, true);
  state.entry_sink = &collector;
  static_cast<void>(compile_source(state, bytes_of(text)));
  for (SectionId id : ALL_SECTIONS)
    analysis.section_bytes[static_cast<std::size_t>(id)] = state.section(id).size();
  return analysis;
}

Span parser_line_at(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::size_t before = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
  const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
  std::size_t end = text.find('\n', offset);
  if (end == std::string_view::npos) end = text.size();
  if (end > start && text[end - 1] == '\r' && end < text.size()) --end;
  return {start, end};
}

std::vector<SectionBlock> section_blocks(std::string_view text) {
  std::vector<SectionBlock> blocks;
  bool any_control = false;
  for (std::size_t start = 0; start < text.size();) {
    const Span line = parser_line_at(text, start);
    const Bytes bytes = line_bytes(text, line);
    const ControlWord* control = control_word_of(bytes);
    if (control != nullptr && control->selects) {
      blocks.push_back({*control->selects, line, line});
      any_control = true;
    } else if (!is_blank_line(bytes)) {
      if (!any_control && blocks.empty() && !strip_line(bytes).empty())
        blocks.push_back({SectionId::command, {}, {0, line.end}});
      if (!blocks.empty()) blocks.back().block.end = line.end;
    }
    const std::size_t newline = text.find('\n', line.end);
    if (newline == std::string_view::npos) break;
    start = newline + 1;
  }
  return blocks;
}

SectionId section_at(std::string_view text, std::size_t offset) {
  SectionId section = SectionId::command;
  for (std::size_t start = 0; start < offset && start < text.size();) {
    const Span line = parser_line_at(text, start);
    if (const ControlWord* control = control_word_of(line_bytes(text, line));
        control != nullptr && control->selects && line.begin < offset)
      section = *control->selects;
    const std::size_t newline = text.find('\n', line.end);
    if (newline == std::string_view::npos) break;
    start = newline + 1;
  }
  return section;
}

}  // namespace tarnkey::lsp
