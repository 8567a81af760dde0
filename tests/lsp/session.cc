/*
 * Drives the server in process, one message at a time. Every message goes through `take`, which
 * empties `sent`, lets the server handle the body and hands back what `send` collected meanwhile.
 * Requests pick their reply out of that batch by id, while `open` and `change` pick out the
 * published diagnostics.
 */
#include "session.h"

namespace tarnkey::lsp::testing {

Session::Session(bool initialize, Json capabilities) {
  // A client of today, as Neovim, Emacs and VS Code are, unless the test
  // says what it can take.
  if (!capabilities.contains("textDocument"))
    capabilities["textDocument"] = Json::parse(R"({
      "documentSymbol": {"hierarchicalDocumentSymbolSupport": true},
      "codeAction": {"codeActionLiteralSupport": {"codeActionKind": {"valueSet": ["quickfix"]}}}
    })");
  if (initialize) {
    request("initialize", {{"processId", nullptr}, {"capabilities", std::move(capabilities)}});
    notify("initialized", Json::object());
  }
}

std::vector<Json> Session::take(std::string_view body) {
  sent.clear();
  // Once `handle` gives a status the server has ended, so `idle` is not called. Otherwise what
  // `idle` sends joins the same batch as the reply.
  if (const auto ended = server.handle(body))
    status = ended;
  else
    server.idle();
  return sent;
}

Json Session::request(std::string_view method, Json params) {
  const int id = next_id++;
  for (const Json& reply :
       message({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}}))
    if (reply.contains("id") && reply["id"] == id)
      return reply.contains("result") ? reply["result"] : reply["error"];
  // A string, not an exception, so a test's comparison shows that the reply was missing.
  return "no answer";
}

void Session::notify(std::string_view method, Json params) {
  // The batch is not returned, but stays in `sent` until the next message clears it.
  message({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

namespace {

Json published(const std::vector<Json>& sent) {
  for (const Json& message : sent)
    if (message.value("method", "") == "textDocument/publishDiagnostics")
      return message["params"]["diagnostics"];
  // Differs from an empty array, which means that diagnostics were published and there were none.
  return "nothing published";
}

}  // namespace

Json Session::open(const std::string& text, const std::string& uri) {
  return published(message(
      {{"jsonrpc", "2.0"},
       {"method", "textDocument/didOpen"},
       {"params",
        {{"textDocument",
          {{"uri", uri}, {"languageId", "tarnkey"}, {"version", version}, {"text", text}}}}}}));
}

Json Session::change(const Json& range, const std::string& text, const std::string& uri) {
  Json change = {{"text", text}};
  // In the protocol, a change without "range" replaces the whole text, so the key is left out, not
  // sent as null.
  if (!range.is_null()) change["range"] = range;
  // `version` rises before it is sent: 1 at `open`, then 2 for the first change. All documents of
  // the session share the counter.
  return published(message({{"jsonrpc", "2.0"},
                            {"method", "textDocument/didChange"},
                            {"params",
                             {{"textDocument", {{"uri", uri}, {"version", ++version}}},
                              {"contentChanges", Json::array({change})}}}}));
}

Json Session::at(std::string_view method, int line, int character, const std::string& uri) {
  return request(method, {{"textDocument", {{"uri", uri}}},
                          {"position", {{"line", line}, {"character", character}}}});
}

Json range(int line, int character, int end_line, int end_character) {
  return {{"start", {{"line", line}, {"character", character}}},
          {"end", {{"line", end_line}, {"character", end_character}}}};
}

}  // namespace tarnkey::lsp::testing
