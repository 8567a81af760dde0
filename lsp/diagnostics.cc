/*
 * Renders findings as protocol diagnostics, either all of them or those picked by index. The byte
 * offsets are gathered first and converted in one call; then one object is built for each index,
 * in the order given, which lets code_actions pair findings and diagnostics by place.
 */
#include "lsp/features.h"
#include "report/detailed_report.h"

namespace tarnkey::lsp {

std::vector<Json> diagnostics_of(const OpenDocument& open, const std::vector<std::size_t>& which) {
  const std::vector<Finding>& findings = open.analysis.findings;
  // Four offsets for each finding: its own begin and end, then the related ones. The loop below
  // relies on this: for n = 2 they are at 8 to 11, the related pair at 10 and 11.
  std::vector<std::size_t> offsets;
  offsets.reserve(which.size() * 4);
  for (const std::size_t i : which) {
    const Finding& finding = findings[i];
    offsets.push_back(finding.line_start + finding.record.begin);
    offsets.push_back(finding.line_start + finding.record.end);
    // Pushed even where there is no related line, to keep the step at four.
    offsets.push_back(finding.related_start + finding.record.related_begin);
    offsets.push_back(finding.related_start + finding.record.related_end);
  }
  const std::vector<Position> positions =
      positions_of(open.document.lines(), open.encoding, offsets);
  std::vector<Json> rendered;
  rendered.reserve(which.size());
  for (std::size_t n = 0; n < which.size(); ++n) {
    const Diagnostic& record = findings[which[n]].record;
    const Position* at = &positions[n * 4];
    Json diagnostic = {
        {"range", range_json(at[0], at[1])},
        {"severity", number_of(record.severity() == Severity::error ? DiagnosticSeverity::error
                                                                    : DiagnosticSeverity::warning)},
        {"code", problem_row(record.problem()).name},
        {"source", "tarnkey"},
        {"message", detailed_text(record)},
    };
    // A related_line of 0 marks a finding with no earlier binding to point to.
    if (record.related_line != 0)
      diagnostic["relatedInformation"] = Json::array(
          {{{"location", {{"uri", open.uri}, {"range", range_json(at[2], at[3])}}},
            {"message", "the earlier binding of the key, which is the one that takes effect"}}});
    rendered.push_back(std::move(diagnostic));
  }
  return rendered;
}

Json diagnostics(const OpenDocument& open) {
  std::vector<std::size_t> all(open.analysis.findings.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return diagnostics_of(open, all);
}

}  // namespace tarnkey::lsp
