#include "editor/quick_fixes.h"

#include <algorithm>

#include "editor/format.h"
#include "parser/dispatch.h"
#include "vocabulary/control_words.h"
#include "vocabulary/formatting.h"
#include "vocabulary/text_display.h"

namespace tarnkey::editor {

namespace {

// Blanks by what they are: "the blank", "the tabs", "the blanks".
std::string blanks_named(std::string_view blanks) {
  const bool tabs = blanks.find(' ') == std::string_view::npos;
  const bool spaces = blanks.find('\t') == std::string_view::npos;
  std::string name = tabs ? "the tab" : spaces ? "the blank" : "the blanks";
  if (blanks.size() > 1 && (tabs || spaces)) name += 's';
  return name;
}

// What a quick fix does, in a few words: "Write 'quit' for 'quti'",
// "Remove 'x'", "Remove the blanks", "Write '\t' for the tab".
std::string title_of(std::string_view replaced, const Fix& fix) {
  const auto quoted = [](std::string_view text) {
    std::string shown = "'";
    append_shown(shown, bytes_of(text));
    return shown + "'";
  };
  const bool all_blanks =
      !replaced.empty() &&
      std::all_of(replaced.begin(), replaced.end(), [](char c) { return c == ' ' || c == '\t'; });
  const std::string what = all_blanks ? blanks_named(replaced) : quoted(replaced);
  if (fix.text.empty()) return "Remove " + what;
  if (replaced.empty()) return "Insert " + quoted(fix.text);
  return "Write " + quoted(fix.text) + " for " + what;
}

std::size_t errors_in(const Analysis& analysis) {
  return static_cast<std::size_t>(
      std::count_if(analysis.findings.begin(), analysis.findings.end(),
                    [](const PlacedFinding& f) { return f.record.severity() == Severity::error; }));
}

// The fixes that a finding's message names but that reach past its line,
// which the parser, reading a line at a time, cannot write: a binding after
// a stop entry moved above the stop line, and the carriage returns of a
// source that has no line feed made line feeds (where that adds no error:
// the lines that the source then has are read for the first time).
std::optional<QuickFix> wider_fix(const Analysis& analysis, std::string_view text, std::size_t i) {
  const PlacedFinding& finding = analysis.findings[i];
  if (finding.record.problem() == Problem::after_stop) {
    const Line* line = analysis.line_at(finding.line_start);
    const std::int64_t stop = finding.record.values.at(0).number;
    const auto above = std::find_if(analysis.lines.begin(), analysis.lines.end(),
                                    [&](const Line& one) { return one.number == stop; });
    if (line == nullptr || above == analysis.lines.end()) return std::nullopt;
    std::string moved(text.substr(line->text.begin, line->next - line->text.begin));
    if (line->next == line->text.end) moved += '\n';
    moved += text.substr(above->text.begin, line->text.begin - above->text.begin);
    return QuickFix{i, "Move this line above line " + number_text(stop),
                    Span{above->text.begin, line->next}, std::move(moved), true};
  }
  if (finding.record.problem() == Problem::carriage_returns_only) {
    std::string lines(text);
    std::replace(lines.begin(), lines.end(), '\r', '\n');
    return QuickFix{i, "End each line with a line feed, not a carriage return",
                    Span{0, text.size()}, std::move(lines), true};
  }
  return std::nullopt;
}

std::size_t findings_of(const Analysis& analysis, Problem problem) {
  return static_cast<std::size_t>(
      std::count_if(analysis.findings.begin(), analysis.findings.end(),
                    [&](const PlacedFinding& f) { return f.record.problem() == problem; }));
}

// Whether `fix` keeps a fix's promise, checked on the text that it makes:
// its finding goes (there is one of its kind fewer), and no error comes
// (an error's fix leaves one error fewer, any other as many or fewer). A
// fix that would mend one thing and break another, or only show the next
// of the same, is not offered.
bool mends(const Analysis& analysis, std::string_view text, const QuickFix& fix) {
  const PlacedFinding& finding = analysis.findings[fix.finding];
  const Analysis fixed = analyse(with_edits(text, {{fix.replaced, fix.text}}));
  const std::size_t errors =
      errors_in(analysis) - (finding.record.severity() == Severity::error ? 1 : 0);
  return fixed.findings_left_out == 0 && errors_in(fixed) <= errors &&
         findings_of(fixed, finding.record.problem()) <
             findings_of(analysis, finding.record.problem());
}

}  // namespace

std::vector<std::size_t> findings_touching(const Analysis& analysis, Span span) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < analysis.findings.size(); ++i) {
    const Span item = analysis.findings[i].item();
    if (item.begin <= span.end && item.end >= span.begin) found.push_back(i);
  }
  return found;
}

std::optional<std::size_t> finding_shown_as(const Analysis& analysis, Span item,
                                            std::string_view code) {
  for (std::size_t i = 0; i < analysis.findings.size(); ++i) {
    const PlacedFinding& finding = analysis.findings[i];
    if (finding.item() == item &&
        (code.empty() || problem_row(finding.record.problem()).name == code))
      return i;
  }
  return std::nullopt;
}

std::vector<QuickFix> quick_fixes(const Analysis& analysis, std::string_view text,
                                  const std::vector<std::size_t>& findings) {
  std::vector<QuickFix> fixes;
  for (const std::size_t i : findings) {
    const PlacedFinding& finding = analysis.findings[i];
    bool first = true;
    const auto offer = [&](QuickFix fix) {
      if (!mends(analysis, text, fix)) return;
      fix.preferred = first;
      fixes.push_back(std::move(fix));
      first = false;
    };
    const Line* line = analysis.line_at(finding.line_start);
    for (const Fix& fix : finding.record.fixes) {
      Span replaced{finding.line_start + fix.begin, finding.line_start + fix.end};
      std::string title = title_of(text.substr(replaced.begin, replaced.end - replaced.begin), fix);
      if (line != nullptr && fix.begin == 0 && replaced.end == line->text.end) {
        if (fix.text.empty()) {
          // The whole line goes, with its line end.
          replaced.end = line->next;
          title = "Remove this line";
        } else if (const std::size_t lf = fix.text.find('\n'); lf != std::string::npos) {
          // The line, between two control lines.
          title = "Put this line between '" + fix.text.substr(0, lf) + "' and '" +
                  fix.text.substr(fix.text.rfind('\n') + 1) + "' lines";
        }
      }
      if (const ControlWord* control = control_word_of(bytes_of(fix.text));
          control != nullptr && finding.record.problem() == Problem::comment_like_control_line)
        title += ", which " +
                 control_word_description(*control, analysis.section_at(finding.line_start));
      offer({i, std::move(title), replaced, fix.text, first});
    }
    if (std::optional<QuickFix> wider = wider_fix(analysis, text, i)) offer(std::move(*wider));
  }
  return fixes;
}

}  // namespace tarnkey::editor
