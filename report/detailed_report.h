// The detailed form of a run's findings, for a person at a terminal:
//   FILE:LINE:COLUMN: error: what is wrong and what to do
//   the source line
//   a caret line that marks the item
// for each error and warning, and a closing line that counts them. Values
// from the source are quoted so that no byte of it can act on the
// terminal; the column counts bytes from 1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "parser/diagnostic.h"
#include "report/message_sink.h"

namespace tarnkey {

class DetailedReport final : public DiagnosticSink {
 public:
  /// `file` is the source's name as given ("<stdin>" for "-"); both must
  /// outlive the report.
  DetailedReport(std::string_view file, MessageSink& out) : file_(file), out_(&out) {}

  void receive(const Diagnostic& diagnostic, Bytes line) override;

  std::int64_t errors() const { return errors_; }
  std::int64_t warnings() const { return warnings_; }
  std::string_view file() const { return file_; }

 private:
  std::string_view file_;
  MessageSink* out_;
  std::int64_t errors_ = 0;
  std::int64_t warnings_ = 0;
};

/// The detailed text of a finding, its values filled in.
std::string detailed_text(const Diagnostic& diagnostic);

/// The closing line of a detailed run: "FILE: 1 error, 2 warnings; " and
/// then "no key file written" or "key file written to NAME".
std::string closing_line(std::string_view file, std::int64_t errors, std::int64_t warnings,
                         std::optional<std::string_view> written_to);

}  // namespace tarnkey
