// JSON-RPC 2.0, as the protocol uses it: a message body becomes a typed
// incoming message (a request or a notification) or the error that it
// owes its sender, and replies, errors and notifications go out as bodies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lsp/protocol.h"

namespace tarnkey::lsp {

/// Where the server's message bodies go. Sending cannot fail from the
/// server's point of view: a client that is gone ends the input too.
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

/// A request (it has an id, a string or an integer) or a notification.
struct Incoming {
  std::optional<Json> id;  // none: a notification
  std::string method;
  Json params;  // an empty object where the message has none
};

/// A body that is no message that can be answered: the error that goes
/// back, to `id` (null where it has none that can be named).
struct Refusal {
  Json id;
  ErrorCode code;
  std::string message;
};

/// A response to the server, which asks its client nothing: dropped.
struct Response {};

using Decoded = std::variant<Incoming, Refusal, Response>;

/// The message of `body`. Never fails: what cannot be read is a Refusal.
Decoded decode_message(std::string_view body);

/// Sends JSON-RPC messages to an Output.
class Channel {
 public:
  explicit Channel(Output& output) : output_(&output) {}

  void reply(const Json& id, Json result);
  void refuse(const Json& id, ErrorCode code, std::string_view message);
  void notify(std::string_view method, Json params);
  /// A request of the server's own; its response is dropped.
  void request(std::string_view method, Json params);
  /// A line for the server's standard error.
  void note(std::string_view line) { output_->note(line); }

 private:
  void send(const Json& message);

  Output* output_;
  std::int64_t next_id_ = 1;
};

}  // namespace tarnkey::lsp
