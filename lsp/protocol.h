// Every JSON shape of the protocol that the server speaks, and every number
// that the protocol gives a meaning: the positions and ranges a request
// names, and the results and notifications that the editor's answers
// become. Nothing here knows what a key or an action is: the answers are
// the editor room's, in byte offsets, and a Placer turns those into the
// session's positions.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "editor/completion.h"
#include "editor/format.h"
#include "editor/hover.h"
#include "editor/inlay_hints.h"
#include "editor/notices.h"
#include "editor/outline.h"
#include "editor/quick_fixes.h"
#include "editor/semantic_tokens.h"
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
/// them.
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

// Reading what a client sends. Each throws InvalidParams, or a JSON type
// error, where the value is not what the protocol says.

/// What one message may hold: values (each costs memory of its own, where
/// a document's text is one string however long) and levels of nesting.
/// No message of the protocol comes near either.
inline constexpr std::size_t MAX_JSON_VALUES = 1u << 18;
inline constexpr std::size_t MAX_JSON_DEPTH = 256;

/// A message body past MAX_JSON_VALUES or MAX_JSON_DEPTH.
struct TooLarge {
  std::string what;
};

/// The JSON value of a message body. Its strings are moved out of the
/// parse, not copied, so that a document of 50 MB is held once. Throws
/// a Json::exception where the body is no JSON, or not UTF-8, and
/// TooLarge where it holds too much.
Json parse_json(std::string_view body);

/// A position; a line or character past LSP's largest (2^31 - 1) is that
/// largest, which is past any text's end.
Position position_from(const Json& value);
Range range_from(const Json& value);
/// The "textDocument.uri" of a request's parameters.
std::string document_uri(const Json& params);
/// What a client can take, from its "initialize" parameters: where it says
/// nothing it can take only what the protocol's first versions gave.
struct ClientCapabilities {
  bool utf8 = false;                  // UTF-8 among its position encodings
  bool hierarchical_symbols = false;  // DocumentSymbol[], else SymbolInformation[]
  bool code_action_literals = false;  // CodeAction[], else Command[]
};
ClientCapabilities capabilities_from(const Json& params);

/// The command that applies a quick fix for a client that takes Command[]:
/// its one argument is the fix's WorkspaceEdit.
inline constexpr std::string_view APPLY_FIX_COMMAND = "tarnkey.applyFix";
/// Whether a codeAction request's context asks for quick fixes, or for
/// any kind.
bool wants_quick_fixes(const Json& params);

/// A diagnostic that a codeAction request's context names: its range and
/// its code (empty where it has none).
struct NamedDiagnostic {
  Range range;
  std::string code;
};
/// The diagnostics of a codeAction request's context, in its order.
std::vector<NamedDiagnostic> context_diagnostics(const Json& params);

// Writing what the server sends.

/// A document's byte offsets as the session's positions, and back.
struct Placer {
  Lines lines;
  Encoding encoding;

  /// The positions of `offsets`, in any order, in one pass over the text.
  std::vector<Position> at(const std::vector<std::size_t>& offsets) const {
    return positions_of(lines, encoding, offsets);
  }
  std::size_t offset(Position position) const { return offset_of(lines, position, encoding); }
};

/// The parameters of a workspace/applyEdit request for the APPLY_FIX_COMMAND
/// arguments of a workspace/executeCommand; InvalidParams where they are
/// no such command.
Json apply_edit_params(const Json& params);

/// The result of "initialize": what the server can do, in `encoding`.
Json initialize_result(Encoding encoding, std::string_view version);

/// The "diagnostics" of a publishDiagnostics notification about `uri`.
/// The notices' texts are moved into it.
Json diagnostics_json(std::vector<editor::Notice> notices, const Placer& placer,
                      std::string_view uri);

/// textDocument/hover's result: null for none.
Json hover_json(const std::optional<editor::Hover>& hover, const Placer& placer);

/// textDocument/completion's result: a complete list.
Json completion_json(const editor::Completions& completions, const Placer& placer);

/// textDocument/codeAction's result: a quick fix of each fix, edits of
/// `uri`, each with the diagnostic of its finding (`notices`, one for each
/// finding that `fixes` name, in the order of their indexes); for a client
/// without `literals`, a Command of APPLY_FIX_COMMAND for each.
Json code_actions_json(const std::vector<editor::QuickFix>& fixes,
                       const std::vector<std::size_t>& findings,
                       std::vector<editor::Notice> notices, const Placer& placer,
                       std::string_view uri, bool literals);

/// textDocument/documentSymbol's result: the sections, holding their
/// entries; for a client that takes no hierarchy (`hierarchical` false), a
/// flat SymbolInformation[] of `uri`, each entry naming its section.
Json document_symbols_json(const std::vector<editor::OutlineSection>& outline, const Placer& placer,
                           bool hierarchical, std::string_view uri);

/// textDocument/foldingRange's result: the folds of more than one line.
Json folding_ranges_json(const std::vector<editor::Span>& folds, const Placer& placer);
/// The Location[] of `spans` in `uri`.
Json locations_json(const std::vector<editor::Span>& spans, const Placer& placer,
                    std::string_view uri);
/// The DocumentHighlight[] of `spans`, each a text highlight.
Json highlights_json(const std::vector<editor::Span>& spans, const Placer& placer);
/// The InlayHint[] of `hints`.
Json inlay_hints_json(const std::vector<editor::InlayHint>& hints, const Placer& placer);

/// The token types of semantic tokens, in the order of editor::Token::Kind.
inline constexpr std::array<std::string_view, 8> SEMANTIC_TOKEN_TYPES{
    "comment", "keyword", "parameter", "function", "string", "variable", "operator", "regexp"};
/// The "data" of semantic tokens: five numbers for each token, each place
/// relative to the one before, as the protocol counts them.
std::vector<std::int64_t> semantic_token_data(const std::vector<editor::Token>& tokens,
                                              const Placer& placer);
/// The SemanticTokensDelta from `before` to `after`: one edit of the run
/// between what the two share at their start and at their end, or none.
Json semantic_tokens_delta_json(const std::vector<std::int64_t>& before,
                                const std::vector<std::int64_t>& after, std::string_view result_id);

/// The TextEdit[] of a formatting request.
Json text_edits_json(const std::vector<editor::TextEdit>& edits, const Placer& placer);

/// The parameters of window/logMessage and window/showMessage.
Json message_params(MessageType type, std::string_view message);

}  // namespace tarnkey::lsp
