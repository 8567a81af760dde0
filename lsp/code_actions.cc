/*
 * Turns the fixes held by an open document's findings into quick-fix edits. Findings that touch
 * the requested range are picked by index, diagnostics_of renders those in the same order, and
 * each fix then becomes an action that carries its finding's diagnostic, a title and a text edit.
 * Offsets in a record count from its line, so line_start is added before they are compared or
 * converted.
 */
#include <algorithm>

#include "lsp/features.h"
#include "vocabulary/text_display.h"

namespace tarnkey::lsp {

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

// Without a context or an "only" list nothing is filtered. Otherwise one kind must be "quickfix"
// or the empty kind, which covers all kinds; an empty list matches nothing.
bool wants_quick_fixes(const Json& params) {
  const auto context = params.find("context");
  if (context == params.end() || !context->contains("only")) return true;
  for (const Json& kind : context->at("only")) {
    const std::string& name = kind.get_ref<const std::string&>();
    if (name == "quickfix" || name.empty()) return true;
  }
  return false;
}

}  // namespace

Json code_actions(const OpenDocument& open, const Json& params) {
  Json actions = Json::array();
  const Range range = range_from(params.at("range"));
  if (!wants_quick_fixes(params)) return actions;
  const Lines lines = open.document.lines();
  const std::size_t from = offset_of(lines, range.start, open.encoding);
  // An end before the start makes the range empty at its start.
  const std::size_t to = std::max(from, offset_of(lines, range.end, open.encoding));
  const std::vector<Finding>& findings = open.analysis.findings;
  std::vector<std::size_t> which;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const Finding& finding = findings[i];
    // Both ends count as touching: for a finding at 10 to 14, a cursor at 10 or at 14 gets its
    // fixes.
    if (!finding.record.fixes.empty() && finding.line_start + finding.record.begin <= to &&
        finding.line_start + finding.record.end >= from)
      which.push_back(i);
  }
  const std::vector<Json> diagnostics = diagnostics_of(open, which);
  const std::string_view text = open.document.text();
  for (std::size_t n = 0; n < which.size(); ++n) {
    const Finding& finding = findings[which[n]];
    // Fix f has its begin at 2 * f and its end at 2 * f + 1, here and in `at`.
    std::vector<std::size_t> offsets;
    for (const Fix& fix : finding.record.fixes) {
      offsets.push_back(finding.line_start + fix.begin);
      offsets.push_back(finding.line_start + fix.end);
    }
    const std::vector<Position> at = positions_of(lines, open.encoding, offsets);
    for (std::size_t f = 0; f < finding.record.fixes.size(); ++f) {
      const Fix& fix = finding.record.fixes[f];
      const std::string_view replaced = text.substr(offsets[2 * f], fix.end - fix.begin);
      Json edit = {{"range", range_json(at[2 * f], at[2 * f + 1])}, {"newText", fix.text}};
      actions.push_back({
          {"title", title_of(replaced, fix)},
          {"kind", "quickfix"},
          {"diagnostics", Json::array({diagnostics[n]})},
          {"isPreferred", f == 0},
          {"edit", {{"changes", {{std::string(open.uri), Json::array({std::move(edit)})}}}}},
      });
    }
  }
  return actions;
}

}  // namespace tarnkey::lsp
