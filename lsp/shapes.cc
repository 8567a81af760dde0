// The JSON that the server sends: the editor's answers, in the session's
// positions.
#include <algorithm>

#include "lsp/protocol.h"

namespace tarnkey::lsp {

namespace {

// The numbers go out as the Placer counted them, so it must use the encoding that
// initialize_result announced.
Json position_json(Position position) {
  return {{"line", position.line}, {"character", position.character}};
}

Json range_json(Position start, Position end) {
  return {{"start", position_json(start)}, {"end", position_json(end)}};
}

// The offsets of spans, begin and end each, for one pass of a Placer.
void add(std::vector<std::size_t>& offsets, editor::Span span) {
  // Begin goes before end, exactly two offsets for a span: callers find their positions again by
  // counting in this order alone.
  offsets.push_back(span.begin);
  offsets.push_back(span.end);
}

int severity_of(editor::Notice::Level level) {
  switch (level) {
    case editor::Notice::Level::error:
      return number_of(DiagnosticSeverity::error);
    case editor::Notice::Level::warning:
      return number_of(DiagnosticSeverity::warning);
    case editor::Notice::Level::information:
      break;
  }
  return number_of(DiagnosticSeverity::information);
}

// The diagnostic of each notice, in their order; their texts are moved
// into them.
std::vector<Json> each_diagnostic(std::vector<editor::Notice>& notices, const Placer& placer,
                                  std::string_view uri) {
  // Four offsets for each notice: begin and end of its item, then of its related place. Notice n
  // starts at n * 4, so notice 2 has positions 8 to 11.
  std::vector<std::size_t> offsets;
  offsets.reserve(notices.size() * 4);
  for (const editor::Notice& notice : notices) {
    add(offsets, notice.item);
    // A notice without a related place still adds a default span to keep the stride of four; those
    // two positions are not read.
    add(offsets, notice.related ? notice.related->place : editor::Span{});
  }
  const std::vector<Position> at = placer.at(offsets);
  std::vector<Json> list;
  list.reserve(notices.size());
  for (std::size_t n = 0; n < notices.size(); ++n) {
    editor::Notice& notice = notices[n];
    const Position* p = &at[n * 4];
    Json diagnostic = {
        {"range", range_json(p[0], p[1])},
        {"severity", severity_of(notice.level)},
        {"source", "tarnkey"},
        {"message", std::move(notice.message)},
    };
    if (!notice.code.empty()) diagnostic["code"] = notice.code;
    if (notice.related)
      diagnostic["relatedInformation"] =
          Json::array({{{"location", {{"uri", uri}, {"range", range_json(p[2], p[3])}}},
                        {"message", notice.related->message}}});
    list.push_back(std::move(diagnostic));
  }
  // One diagnostic for each notice, at the same index, which code_actions_json relies on to find
  // the diagnostic of a fix.
  return list;
}

}  // namespace

// The answers below must keep to what is announced here: positions in this encoding, fixes under
// this command name, and token kinds as indexes into tokenTypes. The empty tokenModifiers matches
// the constant 0 that ends each token in semantic_token_data.
Json initialize_result(Encoding encoding, std::string_view version) {
  return {
      {"capabilities",
       {
           {"positionEncoding", encoding == Encoding::utf8 ? "utf-8" : "utf-16"},
           {"textDocumentSync",
            {{"openClose", true},
             {"change", number_of(TextDocumentSyncKind::incremental)},
             {"save", {{"includeText", false}}}}},
           {"completionProvider", {{"triggerCharacters", {"#"}}}},
           {"hoverProvider", true},
           {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
           {"executeCommandProvider", {{"commands", {APPLY_FIX_COMMAND}}}},
           {"documentSymbolProvider", true},
           {"foldingRangeProvider", true},
           {"documentFormattingProvider", true},
           {"documentRangeFormattingProvider", true},
           {"definitionProvider", true},
           {"referencesProvider", true},
           {"documentHighlightProvider", true},
           {"inlayHintProvider", true},
           {"semanticTokensProvider",
            {{"legend", {{"tokenTypes", SEMANTIC_TOKEN_TYPES}, {"tokenModifiers", Json::array()}}},
             {"full", {{"delta", true}}}}},
       }},
      {"serverInfo", {{"name", "tarnkey-lsp"}, {"version", version}}},
  };
}

// Takes the notices by value because their messages are moved out. No notices gives an empty
// array, not null, which is how a publish clears what the client showed before.
Json diagnostics_json(std::vector<editor::Notice> notices, const Placer& placer,
                      std::string_view uri) {
  return each_diagnostic(notices, placer, uri);
}

// No hover gives null, the protocol's answer for nothing to show.
Json hover_json(const std::optional<editor::Hover>& hover, const Placer& placer) {
  if (!hover) return nullptr;
  const std::vector<Position> at = placer.at({hover->item.begin, hover->item.end});
  return {{"contents", {{"kind", "plaintext"}, {"value", hover->text}}},
          {"range", range_json(at[0], at[1])}};
}

// The replaced span is placed once and its range shared, since the items all replace the same
// text. Without items the placer is not asked and the list is empty.
Json completion_json(const editor::Completions& completions, const Placer& placer) {
  Json items = Json::array();
  if (!completions.items.empty()) {
    const std::vector<Position> at =
        placer.at({completions.replaced.begin, completions.replaced.end});
    const Json range = range_json(at[0], at[1]);
    for (const editor::CompletionItem& item : completions.items) {
      const bool action = item.kind == editor::CompletionItem::Kind::action;
      Json shown = {
          {"label", item.label},
          {"kind", number_of(action ? CompletionItemKind::function : CompletionItemKind::keyword)},
          {"detail", item.detail},
          {"textEdit", {{"range", range}, {"newText", item.written}}}};
      // An editor that filters or inserts without the edit's range takes
      // what is written, not what is shown.
      if (item.written != item.label) {
        shown["filterText"] = item.written;
        shown["insertText"] = item.written;
      }
      if (action) shown["documentation"] = item.documentation;
      items.push_back(std::move(shown));
    }
  }
  // A complete list lets the client narrow it as the user types, without asking again.
  return {{"isIncomplete", false}, {"items", std::move(items)}};
}

// Gives one action for each fix, in their order. The findings must be ascending and parallel to
// the notices, and must contain the finding of each fix, because the search result is used
// directly as an index.
Json code_actions_json(const std::vector<editor::QuickFix>& fixes,
                       const std::vector<std::size_t>& findings,
                       std::vector<editor::Notice> notices, const Placer& placer,
                       std::string_view uri, bool literals) {
  const std::vector<Json> diagnostics = each_diagnostic(notices, placer, uri);
  std::vector<std::size_t> offsets;
  for (const editor::QuickFix& fix : fixes) add(offsets, fix.replaced);
  const std::vector<Position> at = placer.at(offsets);
  Json actions = Json::array();
  for (std::size_t f = 0; f < fixes.size(); ++f) {
    const editor::QuickFix& fix = fixes[f];
    // The finding's place in the sorted list is the index of its diagnostic: with findings 2, 5
    // and 9, a fix for finding 5 takes diagnostics[1].
    const auto which = static_cast<std::size_t>(
        std::lower_bound(findings.begin(), findings.end(), fix.finding) - findings.begin());
    Json edit = {{"range", range_json(at[2 * f], at[2 * f + 1])}, {"newText", fix.text}};
    Json changes = {{"changes", {{std::string(uri), Json::array({std::move(edit)})}}}};
    // A client without code action literals gets a plain command. That has no edit field, so the
    // edit travels as the second argument, after the title.
    if (!literals) {
      actions.push_back({{"title", fix.title},
                         {"command", APPLY_FIX_COMMAND},
                         {"arguments", Json::array({fix.title, std::move(changes)})}});
      continue;
    }
    actions.push_back({
        {"title", fix.title},
        {"kind", "quickfix"},
        {"diagnostics", Json::array({diagnostics[which]})},
        {"isPreferred", fix.preferred},
        {"edit", std::move(changes)},
    });
  }
  return actions;
}

// Walks the outline twice in the same order, first to collect offsets, then to read their
// positions through p. A section takes four positions and each entry four more, so a section with
// two entries takes twelve. Both passes must change together.
Json document_symbols_json(const std::vector<editor::OutlineSection>& outline, const Placer& placer,
                           bool hierarchical, std::string_view uri) {
  std::vector<std::size_t> offsets;
  for (const editor::OutlineSection& section : outline) {
    add(offsets, section.block);
    add(offsets, section.control);
    for (const editor::OutlineEntry& entry : section.entries) {
      add(offsets, entry.line);
      add(offsets, entry.key);
    }
  }
  const std::vector<Position> at = placer.at(offsets);
  const Position* p = at.data();
  Json symbols = Json::array();
  for (const editor::OutlineSection& section : outline) {
    const Json range = range_json(p[0], p[1]), selection = range_json(p[2], p[3]);
    p += 4;
    // The children are built for the flat form as well, which keeps p in step and lets both forms
    // use the same ranges.
    Json children = Json::array();
    for (const editor::OutlineEntry& entry : section.entries) {
      children.push_back(
          {{"name", entry.name},
           {"detail", entry.detail},
           {"kind", number_of(entry.binding ? SymbolKind::key : SymbolKind::variable)},
           {"range", range_json(p[0], p[1])},
           {"selectionRange", range_json(p[2], p[3])}});
      p += 4;
    }
    if (!hierarchical) {
      // SymbolInformation: each entry names its section.
      symbols.push_back({{"name", section.name},
                         {"kind", number_of(SymbolKind::namespace_)},
                         {"location", {{"uri", uri}, {"range", range}}}});
      for (Json& child : children)
        symbols.push_back({{"name", std::move(child["name"])},
                           {"kind", child["kind"]},
                           {"location", {{"uri", uri}, {"range", std::move(child["range"])}}},
                           {"containerName", section.name}});
      continue;
    }
    symbols.push_back({{"name", section.name},
                       {"detail", section.detail},
                       {"kind", number_of(SymbolKind::namespace_)},
                       {"range", range},
                       {"selectionRange", selection},
                       {"children", std::move(children)}});
  }
  return symbols;
}

Json folding_ranges_json(const std::vector<editor::Span>& folds, const Placer& placer) {
  std::vector<std::size_t> offsets;
  for (const editor::Span& fold : folds) add(offsets, fold);
  const std::vector<Position> at = placer.at(offsets);
  Json ranges = Json::array();
  for (std::size_t b = 0; b < folds.size(); ++b)
    if (at[2 * b + 1].line > at[2 * b].line)
      ranges.push_back(
          {{"startLine", at[2 * b].line}, {"endLine", at[2 * b + 1].line}, {"kind", "region"}});
  return ranges;
}

namespace {

// The Range of each of `spans`, in one pass over the text.
std::vector<Json> ranges_of(const std::vector<editor::Span>& spans, const Placer& placer) {
  // Result i belongs to span i, so callers can pair the two by index.
  std::vector<std::size_t> offsets;
  for (const editor::Span& span : spans) add(offsets, span);
  const std::vector<Position> at = placer.at(offsets);
  std::vector<Json> ranges;
  for (std::size_t i = 0; i < spans.size(); ++i)
    ranges.push_back(range_json(at[2 * i], at[2 * i + 1]));
  return ranges;
}

}  // namespace

Json locations_json(const std::vector<editor::Span>& spans, const Placer& placer,
                    std::string_view uri) {
  Json out = Json::array();
  for (Json& range : ranges_of(spans, placer))
    out.push_back({{"uri", uri}, {"range", std::move(range)}});
  return out;
}

Json highlights_json(const std::vector<editor::Span>& spans, const Placer& placer) {
  Json out = Json::array();
  for (Json& range : ranges_of(spans, placer))
    out.push_back({{"range", std::move(range)}, {"kind", 1}});
  return out;
}

// A hint has a single offset, not a span, so position i belongs to hint i without doubling.
Json inlay_hints_json(const std::vector<editor::InlayHint>& hints, const Placer& placer) {
  std::vector<std::size_t> offsets;
  for (const editor::InlayHint& hint : hints) offsets.push_back(hint.offset);
  const std::vector<Position> at = placer.at(offsets);
  Json out = Json::array();
  for (std::size_t i = 0; i < hints.size(); ++i)
    out.push_back({{"position", {{"line", at[i].line}, {"character", at[i].character}}},
                   {"label", hints[i].label},
                   {"paddingLeft", true}});
  return out;
}

// Encodes each token as five numbers: lines since the previous token, columns since it (or since
// the line's start, on a new line), length, kind and modifiers. Tokens at 2:4, 2:10 and 5:3 begin
// with 2 4, then 0 6, then 3 3. They must come in text order, or differences turn negative, and
// none may cross a line, since the length is a difference of columns.
std::vector<std::int64_t> semantic_token_data(const std::vector<editor::Token>& tokens,
                                              const Placer& placer) {
  std::vector<std::size_t> offsets;
  for (const editor::Token& token : tokens) add(offsets, token.span);
  const std::vector<Position> at = placer.at(offsets);
  std::vector<std::int64_t> data;
  data.reserve(tokens.size() * 5);
  std::int64_t line = 0, character = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Position start = at[2 * i], end = at[2 * i + 1];
    if (start.line != line) character = 0;
    // The client reads the kind as an index into the legend's tokenTypes, so the enumeration and
    // that list must keep the same order.
    data.insert(data.end(),
                {start.line - line, start.character - character, end.character - start.character,
                 static_cast<std::int64_t>(tokens[i].kind), 0});
    line = start.line;
    character = start.character;
  }
  return data;
}

// Describes the change as at most one edit, replacing what lies between the common start and the
// common end. From 1 2 3 4 to 1 2 9 4, shared is 2 and tail is 1: one number is deleted at index 2
// and 9 put in. The edit counts single numbers, not tokens, so it may begin inside a group of
// five.
Json semantic_tokens_delta_json(const std::vector<std::int64_t>& before,
                                const std::vector<std::int64_t>& after,
                                std::string_view result_id) {
  std::size_t shared = 0;
  while (shared < before.size() && shared < after.size() && before[shared] == after[shared])
    ++shared;
  std::size_t tail = 0;
  // The tail stops where the shared start ends, so that no number counts twice: from 5 5 to 5 5 5,
  // shared is 2 and tail stays 0, which inserts one 5 at index 2.
  while (tail < before.size() - shared && tail < after.size() - shared &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  Json edits = Json::array();
  if (shared != before.size() || shared != after.size())
    edits.push_back(
        {{"start", shared},
         {"deleteCount", before.size() - shared - tail},
         {"data", std::vector<std::int64_t>(after.begin() + static_cast<std::ptrdiff_t>(shared),
                                            after.end() - static_cast<std::ptrdiff_t>(tail))}});
  return {{"resultId", result_id}, {"edits", std::move(edits)}};
}

// The ranges all refer to the text before the edits, as the protocol asks, so no range is shifted
// for the edits listed before it.
Json text_edits_json(const std::vector<editor::TextEdit>& edits, const Placer& placer) {
  std::vector<editor::Span> spans;
  for (const editor::TextEdit& edit : edits) spans.push_back(edit.replaced);
  std::vector<Json> ranges = ranges_of(spans, placer);
  Json out = Json::array();
  for (std::size_t e = 0; e < edits.size(); ++e)
    out.push_back({{"range", std::move(ranges[e])}, {"newText", edits[e].text}});
  return out;
}

Json message_params(MessageType type, std::string_view message) {
  return {{"type", number_of(type)}, {"message", message}};
}

}  // namespace tarnkey::lsp
