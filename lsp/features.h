// The server's answers about one open document: its diagnostics, the
// quick fixes of their advice, completions, hovers and its outline. Each
// is made from the document's text and the analysis of it; none fails, but
// for parameters that are not what the protocol says (InvalidParams, or a
// JSON type error).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "lsp/analysis.h"
#include "lsp/document.h"
#include "lsp/protocol.h"

namespace tarnkey::lsp {

struct OpenDocument {
  std::string_view uri;
  const Document& document;
  const Analysis& analysis;
  Encoding encoding;
};

/// The "diagnostics" of a publishDiagnostics notification: every finding,
/// with the text of tarnkey -W, its stable name as the code, and for a
/// duplicate key the earlier binding.
Json diagnostics(const OpenDocument& open);

/// textDocument/codeAction: a quick fix for each change of text that the
/// advice of a finding in the range names, the first of each preferred.
Json code_actions(const OpenDocument& open, const Json& params);

/// textDocument/completion: the actions of the line's section at the
/// action of a binding line; the control words after a "#" that starts a
/// line; nothing elsewhere.
Json completion(const OpenDocument& open, const Json& params);

/// textDocument/hover: on an action, on a key, or on a control line.
Json hover(const OpenDocument& open, const Json& params);

/// textDocument/documentSymbol: the sections, holding their entries.
Json document_symbols(const OpenDocument& open);

/// textDocument/foldingRange: one range for each section's block.
Json folding_ranges(const OpenDocument& open);

/// The diagnostics of `which` findings, one for each, in that order.
std::vector<Json> diagnostics_of(const OpenDocument& open, const std::vector<std::size_t>& which);

}  // namespace tarnkey::lsp
