#include "report/plain_report.h"

#include <algorithm>
#include <array>

#include "vocabulary/formatting.h"

namespace tarnkey {

void PlainReport::receive(const Diagnostic& diagnostic, Bytes) {
  const ProblemRow& problem = problem_row(diagnostic.problem());
  if (problem.severity != Severity::error) return;
  for (std::int64_t i = 0; i < diagnostic.plain_repeats; ++i)
    write_line(diagnostic.line, problem.plain);
}

void PlainReport::write_line(std::int64_t line, std::string_view text) {
  // The text goes out in as few pieces as it can: a run with many errors
  // writes little else.
  constexpr std::string_view before = "line ", after = ": ";
  const Decimal number(line);
  std::array<char, before.size() + decltype(number)::capacity + after.size()> prefix;
  char* end = std::copy(before.begin(), before.end(), prefix.data());
  end = std::copy(number.text().begin(), number.text().end(), end);
  end = std::copy(after.begin(), after.end(), end);
  out_->write({prefix.data(), static_cast<std::size_t>(end - prefix.data())});
  out_->write(text);
  out_->write("\n");
  ++errors_;
}

}  // namespace tarnkey
