// The language server: takes each message body that the framing gives,
// answers requests, keeps the open documents and publishes their
// diagnostics after each change. It writes nothing itself: what it sends
// goes to an Output, so that tests keep everything in memory.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "lsp/analysis.h"
#include "lsp/document.h"
#include "lsp/features.h"
#include "lsp/protocol.h"

namespace tarnkey::lsp {

/// Where the server's messages go. Sending cannot fail from the server's
/// point of view: a client that is gone ends the input too.
class Output {
 public:
  /// A message body, to be framed and written.
  virtual void send(std::string_view body) = 0;
  /// A line about the server's own problems, for its standard error.
  virtual void note(std::string_view line) = 0;
  /// Whether sending has failed for good: the server then ends.
  virtual bool failed() const = 0;

 protected:
  ~Output() = default;
};

class Server {
 public:
  explicit Server(Output& output) : output_(&output) {}

  /// Handles one message body. Returns the exit status once the server
  /// must end ("exit"): 0 after "shutdown", 1 without.
  std::optional<int> handle(std::string_view body);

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
    Analysis analysis;
  };
  using Handler = Json (Server::*)(Json& params);
  using Feature = Json (*)(const OpenDocument& open, const Json& params);
  struct Method {
    std::string_view name;
    Handler handler;
    bool request;  // a request gets an answer; a notification none
  };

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

  static const Method* find_method(std::string_view name);
  // The answer of `feature` about the document that `params` names.
  Json answer(const Json& params, Feature feature);
  void respond(const Json& id, Json result);
  void respond_error(const Json& id, ErrorCode code, std::string_view message);
  void notify(std::string_view method, Json params);
  void publish(const std::string& uri, const Open& open);
  Open* find_open(const std::string& uri);

  Output* output_;
  bool initialized_ = false;
  bool shut_down_ = false;
  Encoding encoding_ = Encoding::utf16;
  std::map<std::string, Open, std::less<>> documents_;
};

}  // namespace tarnkey::lsp
