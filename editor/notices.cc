/*
 * Turns the findings of an analysis into notices for an editor, singly or all in order, with a
 * closing count where some were left out.
 */
#include "editor/notices.h"

#include "report/detailed_report.h"

namespace tarnkey::editor {

Notice notice_of(const Analysis& analysis, std::size_t which) {
  const PlacedFinding& finding = analysis.findings[which];
  const Diagnostic& record = finding.record;
  Notice notice{
      record.severity() == Severity::error ? Notice::Level::error : Notice::Level::warning,
      finding.item(), problem_row(record.problem()).name, detailed_text(record), std::nullopt};
  // A related line of 0 means that there is no earlier place to point to.
  if (record.related.line != 0)
    notice.related = {finding.related(),
                      "the earlier binding of the key, which is the one that takes effect"};
  return notice;
}

std::vector<Notice> notices(const Analysis& analysis) {
  std::vector<Notice> all;
  all.reserve(analysis.findings.size() + 1);
  for (std::size_t i = 0; i < analysis.findings.size(); ++i) all.push_back(notice_of(analysis, i));
  // Needs at least one finding in the list, since the closing notice borrows the place of the last
  // one pushed.
  if (analysis.findings_left_out > 0)
    all.push_back({Notice::Level::information,
                   all.back().item,
                   {},
                   std::to_string(analysis.findings_left_out) +
                       " more findings are not shown; mend these first",
                   std::nullopt});
  return all;
}

}  // namespace tarnkey::editor
