// The plain form of a run's findings, which scripts and editors parse:
// "line N: TEXT" for each error, with the problem's plain text. A key too
// long is one "command too long" for each character past the sixteenth;
// warnings have no plain form.
#pragma once

#include <cstdint>

#include "parser/diagnostic.h"
#include "report/message_sink.h"

namespace tarnkey {

class PlainReport final : public DiagnosticSink {
 public:
  /// Writes to `out`, which must outlive the report.
  explicit PlainReport(MessageSink& out) : out_(&out) {}

  void receive(const Diagnostic& diagnostic, Bytes line) override;

  /// The "line N:" lines written, as the summary counts them.
  std::int64_t errors() const { return errors_; }

 private:
  void write_line(std::int64_t line, std::string_view text);

  MessageSink* out_;
  std::int64_t errors_ = 0;
};

}  // namespace tarnkey
