#include "editor/quick_fixes.h"

#include <algorithm>

#include "vocabulary/text_display.h"

namespace tarnkey::editor {

namespace {

// What a quick fix does, in a few words: "Write 'quit'", "Remove 'x'".
std::string title_of(std::string_view replaced, const Fix& fix) {
  const auto quoted = [](std::string_view text) {
    std::string shown = "'";
    append_shown(shown, bytes_of(text));
    return shown + "'";
  };
  if (fix.text.empty()) {
    if (std::all_of(replaced.begin(), replaced.end(), [](char c) { return c == ' ' || c == '\t'; }))
      return replaced.size() == 1 ? "Remove the blank" : "Remove the blanks";
    return "Remove " + quoted(replaced);
  }
  if (replaced.empty()) return "Insert " + quoted(fix.text);
  return "Write " + quoted(fix.text) + " for " + quoted(replaced);
}

}  // namespace

std::vector<QuickFix> quick_fixes(const Analysis& analysis, std::string_view text, Span span) {
  std::vector<QuickFix> fixes;
  for (std::size_t i = 0; i < analysis.findings.size(); ++i) {
    const PlacedFinding& finding = analysis.findings[i];
    const Span item = finding.item();
    if (item.begin > span.end || item.end < span.begin) continue;
    bool first = true;
    for (const Fix& fix : finding.record.fixes) {
      const Span replaced{finding.line_start + fix.begin, finding.line_start + fix.end};
      fixes.push_back({i, title_of(text.substr(replaced.begin, replaced.end - replaced.begin), fix),
                       replaced, fix.text, first});
      first = false;
    }
  }
  return fixes;
}

}  // namespace tarnkey::editor
