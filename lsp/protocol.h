// The protocol's JSON values that every feature of the server speaks:
// positions, ranges, the document a request names, the errors of a
// request, and every number that the protocol gives a meaning.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>

#include "lsp/document.h"
#include "lsp/text_position.h"

namespace tarnkey::lsp {

using Json = nlohmann::json;

/// The error codes of JSON-RPC and of the protocol.
enum class ErrorCode : int {
  parse_error = -32700,
  invalid_request = -32600,
  method_not_found = -32601,
  invalid_params = -32602,
  internal_error = -32603,
  server_not_initialized = -32002,
};

/// The protocol's numbers, each kind in its own enum, as LSP 3.17 numbers
/// them. A JSON value of one is its number: to_json gives it.
enum class DiagnosticSeverity : int { error = 1, warning = 2, information = 3, hint = 4 };
enum class MessageType : int { error = 1, warning = 2, info = 3, log = 4 };
enum class TextDocumentSyncKind : int { none = 0, full = 1, incremental = 2 };
enum class CompletionItemKind : int { function = 3, keyword = 14 };
enum class SymbolKind : int { namespace_ = 3, variable = 13, key = 20 };

template <typename Number>
requires std::is_enum_v<Number>
constexpr int number_of(Number number) { return static_cast<int>(number); }

/// A request's parameters that are not what the protocol says: the
/// request gets InvalidParams with `what`.
struct InvalidParams {
  std::string what;
};

inline Json position_json(Position position) {
  return {{"line", position.line}, {"character", position.character}};
}

inline Json range_json(Position start, Position end) {
  return {{"start", position_json(start)}, {"end", position_json(end)}};
}

/// `value` as a position. Throws InvalidParams, or a JSON type error,
/// where it is none.
Position position_from(const Json& value);
Range range_from(const Json& value);

/// The JSON value of a message body. Its strings are moved out of the
/// parse, not copied, so that a document of 50 MB is held once. Throws
/// a Json::exception where the body is no JSON, or not UTF-8.
Json parse_json(std::string_view body);

/// The "textDocument.uri" of a request's parameters.
std::string document_uri(const Json& params);

}  // namespace tarnkey::lsp
