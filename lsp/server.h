// The language server: keeps the lifecycle of a session, the table of the
// methods it answers and the open documents. Each handler decodes its
// parameters, asks the editor room, and encodes the answer; the messages
// themselves are the JSON-RPC layer's. It writes nothing itself: what it
// sends goes to an Output, so that tests keep everything in memory.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "editor/analysis.h"
#include "lsp/document.h"
#include "lsp/jsonrpc.h"
#include "lsp/protocol.h"

namespace tarnkey::lsp {

class Server {
 public:
  explicit Server(Output& output) : channel_(output) {}

  /// Handles one message body. Returns the exit status once the server
  /// must end ("exit"): 0 after "shutdown", 1 without. A changed document
  /// is analysed and its diagnostics published once no more messages wait
  /// (idle), or before a request is answered, so that a burst of changes
  /// costs one analysis.
  std::optional<int> handle(std::string_view body);

  /// No message waits: publishes the diagnostics of the documents changed
  /// since the last time, each once, for its latest version.
  void idle();

  /// The input ended: as "exit" would, 0 after "shutdown" and 1 without.
  int end_of_input() const { return shut_down_ ? 0 : 1; }

  /// Reports a problem of the stream (a bad header): to standard error and
  /// as a window/logMessage.
  void log_problem(std::string_view problem);

  /// What the server holds: its documents' texts, for a test of its memory.
  std::size_t document_bytes() const;

 private:
  struct Open {
    Document document;
    editor::Analysis analysis;
    bool stale = true;  // changed since its analysis, which is yet to be made and published
    Json published;     // the diagnostics last published; null before the first
    // The semantic tokens last sent, and the id they were sent with.
    std::vector<std::int64_t> tokens;
    std::string tokens_id;
  };
  // A method's handler: the result of a request, or null for a
  // notification.
  using Handler = Json (Server::*)(Json& params);
  struct Method {
    std::string_view name;
    Handler handler;
    bool request;  // a request gets an answer; a notification none
  };

  void handle_request(const Json& id, const Method* method, Incoming& message);
  void handle_notification(const Method* method, Incoming& message);

  Json initialize(Json& params);
  Json initialized(Json& params);
  Json shutdown(Json& params);
  Json did_open(Json& params);
  Json did_change(Json& params);
  Json did_save(Json& params);
  Json did_close(Json& params);
  Json code_action(Json& params);
  Json completion(Json& params);
  Json hover(Json& params);
  Json document_symbol(Json& params);
  Json folding_range(Json& params);
  Json formatting(Json& params);
  Json definition(Json& params);
  Json references(Json& params);
  Json document_highlight(Json& params);
  Json inlay_hint(Json& params);
  Json semantic_tokens(Json& params);
  Json semantic_tokens_delta(Json& params);
  Json execute_command(Json& params);

  static const Method* find_method(std::string_view name);
  // The open document that `params` names, which idle() has brought up to
  // date before the request; InvalidParams where none is.
  const Open& document_of(const Json& params) const;
  Open& open_document(const Json& params);
  Placer placer_of(const Open& open) const { return {open.document.lines(), encoding_}; }
  void publish(const std::string& uri, Open& open);

  Channel channel_;
  bool initialized_ = false;
  bool shut_down_ = false;
  bool said_unknown_document_ = false;  // the user was told of a change without its text
  // The arguments of the quick-fix commands offered last, oldest first.
  static constexpr std::size_t OFFERED_KEPT = 64;
  std::deque<Json> offered_;
  std::int64_t tokens_sent_ = 0;  // semantic token results, which number their ids
  Encoding encoding_ = Encoding::utf16;
  ClientCapabilities client_;
  std::map<std::string, Open, std::less<>> documents_;
};

}  // namespace tarnkey::lsp
