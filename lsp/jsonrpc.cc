/*
 * Sorts incoming bodies into calls, responses and refusals, and writes outgoing messages as
 * JSON-RPC 2.0. What decode_message cannot take becomes a Refusal with the id, code and text that
 * Channel::refuse needs. The Channel's public message methods each build one object and pass it to
 * send, where it becomes text.
 */
#include "lsp/jsonrpc.h"

namespace tarnkey::lsp {

namespace {

// 7 and "a" are ids; 7.5, null and true are not.
bool is_id(const Json& id) { return id.is_string() || id.is_number_integer(); }

}  // namespace

Decoded decode_message(std::string_view body) {
  Json message;
  try {
    message = parse_json(body);
  } catch (const Json::exception& error) {
    // Nothing was parsed, so there is no id to name and null stands in.
    return Refusal{nullptr, ErrorCode::parse_error, error.what()};
  } catch (const TooLarge& error) {
    return Refusal{nullptr, ErrorCode::invalid_request, "the message is too large: " + error.what};
  }
  if (!message.is_object())
    return Refusal{nullptr, ErrorCode::invalid_request, "a message is a JSON object"};
  const auto id = message.find("id");
  const bool has_id = id != message.end();
  const auto method = message.find("method");
  if (method == message.end()) {
    // An id without a method is enough to make a response; its other members are not checked.
    if (has_id) return Response{};
    return Refusal{nullptr, ErrorCode::invalid_request, "a message has no method"};
  }
  // A missing "jsonrpc" reads as null and so fails the comparison. The refusal echoes the id only
  // if it is a string or an integer.
  if (message.value("jsonrpc", Json()) != "2.0" || !method->is_string() || (has_id && !is_id(*id)))
    return Refusal{has_id && is_id(*id) ? *id : Json(nullptr), ErrorCode::invalid_request,
                   "a request has \"jsonrpc\": \"2.0\", a method name and a number or text as id"};
  Incoming incoming;
  // Moving takes the value but leaves the key in `message`, so the later search for "params" still
  // works.
  if (has_id) incoming.id = std::move(*id);
  incoming.method = std::move(method->get_ref<std::string&>());
  const auto params = message.find("params");
  incoming.params = params != message.end() ? std::move(*params) : Json::object();
  return incoming;
}

void Channel::reply(const Json& id, Json result) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Channel::refuse(const Json& id, ErrorCode code, std::string_view message) {
  send({{"jsonrpc", "2.0"},
        {"id", id},
        {"error", {{"code", static_cast<int>(code)}, {"message", message}}}});
}

void Channel::notify(std::string_view method, Json params) {
  send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

// The counter starts at 1, so the first id is "tarnkey-1".
void Channel::request(std::string_view method, Json params) {
  // Ids of their own, which no client's numbers meet.
  send({{"jsonrpc", "2.0"},
        {"id", "tarnkey-" + std::to_string(next_id_++)},
        {"method", method},
        {"params", std::move(params)}});
}

void Channel::send(const Json& message) {
  // A text cut within a character by a byte range is shown with U+FFFD
  // rather than refused.
  output_->send(message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace tarnkey::lsp
