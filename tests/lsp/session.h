// A language server in memory, for the protocol tests: messages go in as
// JSON, and what the server sends comes back as JSON, in order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/server.h"

namespace tarnkey::lsp::testing {

class Session final : public Output {
 public:
  /// A session that has been initialized, with `capabilities` from the
  /// client, unless `initialize` is false. A client takes hierarchical
  /// symbols and code-action literals unless `capabilities` has its own
  /// "textDocument".
  explicit Session(bool initialize = true, Json capabilities = Json::object());

  void send(std::string_view body) override { sent.push_back(Json::parse(body)); }
  void note(std::string_view line) override { notes.emplace_back(line); }
  bool failed() const override { return false; }

  /// Hands `body` to the server; returns what it sent since the last call.
  std::vector<Json> take(std::string_view body);
  std::vector<Json> message(const Json& message) { return take(message.dump()); }

  /// A request's answer: its "result", or its "error".
  Json request(std::string_view method, Json params);
  void notify(std::string_view method, Json params);

  /// Opens `text` as `uri` and returns the diagnostics published for it.
  Json open(const std::string& text, const std::string& uri = "file:///t.ini");
  /// One change of `uri` (a range, or the whole text where `range` is
  /// null); returns the diagnostics published.
  Json change(const Json& range, const std::string& text, const std::string& uri = "file:///t.ini");
  /// The document's answer to `method` at `line`, `character`.
  Json at(std::string_view method, int line, int character,
          const std::string& uri = "file:///t.ini");

  Server server{*this};
  std::vector<Json> sent;
  std::vector<std::string> notes;
  std::optional<int> status;  // the exit status, once the server ends
  int next_id = 1;
  int version = 1;
};

Json range(int line, int character, int end_line, int end_character);

}  // namespace tarnkey::lsp::testing
