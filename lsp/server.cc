/*
 * Takes one message at a time, finds its handler by method name and runs it against the open
 * documents, which are keyed by URI. Opening or changing a document stores its text and marks it
 * stale; idle() analyses the stale ones and publishes their diagnostics. handle() calls idle()
 * before it passes on a request, so that a request handler reads an analysis that fits the text.
 * Such a handler typically turns positions into byte offsets, asks the editor functions and
 * encodes their answer. The encoding and the client's capabilities come from initialize, and after
 * shutdown only "exit" still has an effect.
 */
#include "lsp/server.h"

#include <algorithm>
#include <array>

#include "editor/completion.h"
#include "editor/format.h"
#include "editor/hover.h"
#include "editor/inlay_hints.h"
#include "editor/navigation.h"
#include "editor/notices.h"
#include "editor/outline.h"
#include "editor/quick_fixes.h"
#include "editor/semantic_tokens.h"
#include "tarnkey_version.h"

namespace tarnkey::lsp {

// Compares the names one by one and gives null for an unknown one, which both callers' paths must
// check. "exit" has no entry, since handle() answers it before the lookup.
const Server::Method* Server::find_method(std::string_view name) {
  // The size must equal the number of entries. With a larger one the array would end in entries
  // with an empty name and a null handler, which a message with an empty method name would find
  // and call. The last field must fit the protocol: it decides whether a message with an id, or
  // one without, reaches the handler.
  static constexpr std::array<Method, 21> METHODS{{
      {"initialize", &Server::initialize, true},
      {"initialized", &Server::initialized, false},
      {"shutdown", &Server::shutdown, true},
      {"textDocument/didOpen", &Server::did_open, false},
      {"textDocument/didChange", &Server::did_change, false},
      {"textDocument/didSave", &Server::did_save, false},
      {"textDocument/didClose", &Server::did_close, false},
      {"textDocument/codeAction", &Server::code_action, true},
      {"textDocument/completion", &Server::completion, true},
      {"textDocument/hover", &Server::hover, true},
      {"textDocument/documentSymbol", &Server::document_symbol, true},
      {"textDocument/foldingRange", &Server::folding_range, true},
      {"textDocument/formatting", &Server::formatting, true},
      {"textDocument/rangeFormatting", &Server::formatting, true},
      {"textDocument/definition", &Server::definition, true},
      {"textDocument/references", &Server::references, true},
      {"textDocument/documentHighlight", &Server::document_highlight, true},
      {"textDocument/inlayHint", &Server::inlay_hint, true},
      {"textDocument/semanticTokens/full", &Server::semantic_tokens, true},
      {"textDocument/semanticTokens/full/delta", &Server::semantic_tokens_delta, true},
      {"workspace/executeCommand", &Server::execute_command, true},
  }};
  for (const Method& method : METHODS)
    if (method.name == name) return &method;
  return nullptr;
}

// The order of the checks matters: a body that cannot be decoded is refused, a response is
// dropped, and "exit" is answered before the lookup and the lifecycle checks, so that it ends the
// server even before "initialize", then with status 1.
std::optional<int> Server::handle(std::string_view body) {
  Decoded decoded = decode_message(body);
  if (const Refusal* refusal = std::get_if<Refusal>(&decoded)) {
    channel_.refuse(refusal->id, refusal->code, refusal->message);
    return std::nullopt;
  }
  Incoming* message = std::get_if<Incoming>(&decoded);
  if (message == nullptr) return std::nullopt;  // a response
  if (message->method == "exit") return shut_down_ ? 0 : 1;
  // May be null here: an unknown method is refused if it came as a request and dropped if it came
  // as a notification.
  const Method* method = find_method(message->method);
  if (message->id) {
    // What a request sees follows every change before it.
    idle();
    handle_request(*message->id, method, *message);
  } else
    handle_notification(method, *message);
  return std::nullopt;
}

void Server::handle_notification(const Method* method, Incoming& message) {
  // Those that are not known, and those that come before "initialize" or
  // after "shutdown", are dropped.
  if (method == nullptr || method->request || !initialized_ || shut_down_) return;
  // The handler's result is discarded. A notification has no id to answer, so bad parameters can
  // only be logged, and the session goes on.
  try {
    (this->*method->handler)(message.params);
  } catch (const InvalidParams& error) {
    log_problem(message.method + ": " + error.what);
  } catch (const Json::exception& error) {
    log_problem(message.method + ": " + error.what());
  }
}

// The first check that fails gives the error, so an unknown method before "initialize" gets
// server_not_initialized, not method_not_found, and a second "shutdown" gets invalid_request. A
// notification's name sent with an id counts as no such method.
void Server::handle_request(const Json& id, const Method* method, Incoming& message) {
  const std::string& name = message.method;
  if (!initialized_ && name != "initialize")
    return channel_.refuse(id, ErrorCode::server_not_initialized,
                           "the server has not been initialized");
  if (shut_down_)
    return channel_.refuse(id, ErrorCode::invalid_request, "the server is shutting down");
  if (method == nullptr || !method->request)
    return channel_.refuse(id, ErrorCode::method_not_found, "no such method: " + name);
  if (initialized_ && name == "initialize")
    return channel_.refuse(id, ErrorCode::invalid_request, "the server is initialized already");
  try {
    // The handler runs to its end before reply() is entered, so one that throws has sent no result
    // and the refusal below is the answer.
    channel_.reply(id, (this->*method->handler)(message.params));
  } catch (const InvalidParams& error) {
    channel_.refuse(id, ErrorCode::invalid_params, error.what);
  } catch (const Json::exception& error) {
    // A missing key or a wrong type makes the JSON library throw, which is why handlers may use
    // at() and get() without checks of their own.
    channel_.refuse(id, ErrorCode::invalid_params, error.what());
  }
}

Json Server::initialize(Json& params) {
  if (!params.is_object()) throw InvalidParams{"the parameters of initialize are an object"};
  // From here on the encoding is fixed, as handle_request refuses a second "initialize". UTF-16 is
  // the protocol's default, for a client that does not list UTF-8.
  client_ = capabilities_from(params);
  encoding_ = client_.utf8 ? Encoding::utf8 : Encoding::utf16;
  // Set after the parameters have been read, so that an "initialize" refused for bad ones can be
  // sent again.
  initialized_ = true;
  return initialize_result(encoding_, VERSION_NUMBER);
}

Json Server::initialized(Json&) { return nullptr; }

// Sets the flag and no more: the documents stay, later requests are refused, later notifications
// are dropped, and "exit" then gives 0 instead of 1.
Json Server::shutdown(Json&) {
  shut_down_ = true;
  return nullptr;
}

Json Server::did_open(Json& params) {
  // The URI, the version and the type of the text are all read before the table is touched, so a
  // bad message leaves an open document of that URI as it was.
  Json& item = params.at("textDocument");
  std::string uri = item.at("uri").get<std::string>();
  const auto version = item.at("version").get<std::int64_t>();
  if (!item.at("text").is_string()) throw InvalidParams{"the text of a document is a string"};
  // The text is taken from the message, not copied: a document can be
  // large.
  std::string text = std::move(item.at("text").get_ref<std::string&>());
  // emplace() would keep an entry that exists, so the old one goes first. The new entry's
  // published diagnostics are null, which equals no list, not even an empty one, so the first
  // analysis is sure to be published.
  documents_.erase(uri);
  documents_.emplace(std::move(uri),
                     Open{Document(std::move(text), version), {}, true, nullptr, {}, {}});
  return nullptr;
}

Json Server::did_change(Json& params) {
  const std::string uri = document_uri(params);
  const Json& changes = params.at("contentChanges");
  if (!changes.is_array()) throw InvalidParams{"contentChanges is an array"};
  // Every change is checked before anything is done, so that a bad one
  // leaves the document as it was, or not open, as it was.
  std::vector<std::optional<Range>> ranges;
  // Fills ranges in step with changes: ranges[i] belongs to changes[i], and one without a value
  // stands for a change of the whole text.
  for (const Json& change : changes) {
    if (!change.is_object() || !change.contains("text") || !change.at("text").is_string())
      throw InvalidParams{"the text of a change is a string"};
    ranges.push_back(change.contains("range") ? std::optional(range_from(change.at("range")))
                                              : std::nullopt);
  }
  auto found = documents_.find(uri);
  if (found == documents_.end()) {
    // A document that an editor changes without having opened it, as
    // Neovim 0.7 does after a rename: a change of its whole text opens
    // it; without one, the server cannot know the text, and the user is
    // told once, since only an editor's log would say so.
    const auto whole = std::find_if(changes.rbegin(), changes.rend(), [](const Json& change) {
      return change.is_object() && !change.contains("range") && change.contains("text") &&
             change.at("text").is_string();
    });
    // The log gets a line for each such message, while the user's warning comes once in the
    // server's life, whichever document it was.
    if (whole == changes.rend()) {
      log_problem("textDocument/didChange: " + uri + " is not open; the change is ignored");
      if (!said_unknown_document_)
        channel_.notify("window/showMessage",
                        message_params(MessageType::warning,
                                       "tarnkey-lsp does not check " + uri +
                                           ": the editor changed it without sending its text "
                                           "first, as it may after a rename; close it and open "
                                           "it again"));
      said_unknown_document_ = true;
      return nullptr;
    }
    // The empty text is a mere start for the loop below. With the changes [range A, whole B, range
    // C], whatever A makes of it is replaced by B, and C then applies to B's text.
    found =
        documents_.emplace(uri, Open{Document(std::string(), 0), {}, true, nullptr, {}, {}}).first;
  }
  Open& open = found->second;
  // Applied in the order sent, because each range counts in the text that the change before it
  // left: "a" inserted at character 0 and then "b" at character 1 give "ab".
  for (std::size_t i = 0; i < ranges.size(); ++i)
    open.document.change(ranges[i], changes[i].at("text").get_ref<const std::string&>(), encoding_);
  // A version that is missing or null leaves the old number in place; for a document opened just
  // above, that is 0.
  if (const auto version = params.at("textDocument").find("version");
      version != params.at("textDocument").end() && version->is_number_integer())
    open.document.set_version(version->get<std::int64_t>());
  // The old analysis no longer fits the text. It is not redone here, so that several changes in a
  // row cost one analysis in idle().
  open.stale = true;
  return nullptr;
}

// Nothing to do: diagnostics follow the text as it changes, not the saved file.
Json Server::did_save(Json&) { return nullptr; }

Json Server::did_close(Json& params) {
  const std::string uri = document_uri(params);
  if (documents_.erase(uri) == 0) return nullptr;
  // The empty list takes the document's diagnostics off the client's display, where they would
  // otherwise stay. A document that was not open sends nothing.
  channel_.notify("textDocument/publishDiagnostics",
                  {{"uri", uri}, {"diagnostics", Json::array()}});
  return nullptr;
}

namespace {

// The open document that a request's parameters name, in `documents`, const
// or not; InvalidParams where it is not open.
template <typename Documents>
auto& named_document(Documents& documents, const Json& params) {
  // The reference returned points into the map's entry, so it holds until the document is closed
  // or opened anew.
  const std::string uri = document_uri(params);
  const auto found = documents.find(uri);
  if (found == documents.end()) throw InvalidParams{"the document " + uri + " is not open"};
  return found->second;
}

}  // namespace

Server::Open& Server::open_document(const Json& params) {
  return named_document(documents_, params);
}

const Server::Open& Server::document_of(const Json& params) const {
  return named_document(documents_, params);
}

// Goes by the stale flag alone, so calling it again with nothing changed costs a walk over the
// table. The analysis must be replaced before publish(), which reads its notices from it.
void Server::idle() {
  for (auto& [uri, open] : documents_) {
    if (!open.stale) continue;
    open.analysis = editor::analyse(open.document.text());
    open.stale = false;
    publish(uri, open);
  }
}

Json Server::execute_command(Json& params) {
  Json edit = apply_edit_params(params);
  // Only an edit that the server itself offered is carried out: the
  // command's arguments come from the client.
  if (std::find(offered_.begin(), offered_.end(), params.at("arguments")) == offered_.end())
    throw InvalidParams{"the command's edit is none that the server offered"};
  // Goes out before the reply to executeCommand, which handle_request sends once this returns. The
  // client's response to it is dropped by handle().
  channel_.request("workspace/applyEdit", std::move(edit));
  return nullptr;
}

// Collects the indexes of findings, asks for their fixes, and pairs these with the notices of the
// findings they mend. Without a request for quick fixes the answer is an empty list, not an error.
Json Server::code_action(Json& params) {
  const Open& open = document_of(params);
  const Range range = range_from(params.at("range"));
  if (!wants_quick_fixes(params)) return Json::array();
  const Placer placer = placer_of(open);
  // The fixes of the diagnostics that the client names, each its own;
  // where it names none, those of the findings that touch the range.
  const std::vector<NamedDiagnostic> named = context_diagnostics(params);
  std::vector<std::size_t> chosen;
  // max() turns a range whose end lies before its start into an empty one at the start: offsets 10
  // and 4 become 10 to 10.
  if (named.empty()) {
    const std::size_t from = placer.offset(range.start);
    chosen =
        editor::findings_touching(open.analysis, {from, std::max(from, placer.offset(range.end))});
  }
  for (const NamedDiagnostic& diagnostic : named) {
    const std::size_t begin = placer.offset(diagnostic.range.start);
    const editor::Span item{begin, std::max(begin, placer.offset(diagnostic.range.end))};
    // A diagnostic that matches no finding of the present analysis is passed over, so the answer
    // may hold fixes for just some of those named.
    if (const auto which = editor::finding_shown_as(open.analysis, item, diagnostic.code))
      chosen.push_back(*which);
  }
  // Two diagnostics may lead to the same finding, and unique() drops only neighbours, hence the
  // sort: 5, 2, 5 becomes 2, 5.
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  const std::vector<editor::QuickFix> fixes =
      editor::quick_fixes(open.analysis, open.document.text(), chosen);
  // The diagnostic of each finding that a fix mends, once.
  std::vector<std::size_t> findings;
  // Compares with the last index alone, so the fixes of one finding must stand together: fixes of
  // findings 2, 2, 5 give 2, 5. The notices below are built in the same order, one for each index.
  for (const editor::QuickFix& fix : fixes)
    if (findings.empty() || findings.back() != fix.finding) findings.push_back(fix.finding);
  std::vector<editor::Notice> notices;
  for (const std::size_t which : findings)
    notices.push_back(editor::notice_of(open.analysis, which));
  Json actions = code_actions_json(fixes, findings, std::move(notices), placer,
                                   document_uri(params), client_.code_action_literals);
  // The commands offered, which executeCommand may then carry out: those
  // of the last few answers, as a client may apply an older one.
  for (const Json& action : actions)
    if (action.contains("command") && action.contains("arguments")) {
      // The limit counts commands, not answers: with 64 held, the next pushes out the oldest. An
      // offer that has gone is refused by execute_command.
      if (offered_.size() == OFFERED_KEPT) offered_.pop_front();
      offered_.push_back(action.at("arguments"));
    }
  return actions;
}

Json Server::completion(Json& params) {
  const Open& open = document_of(params);
  const Placer placer = placer_of(open);
  // The position counts in the session's encoding, whereas the editor functions take byte offsets
  // into the same text.
  const std::size_t offset = placer.offset(position_from(params.at("position")));
  return completion_json(editor::completion(open.analysis, open.document.text(), offset), placer);
}

Json Server::hover(Json& params) {
  const Open& open = document_of(params);
  const Placer placer = placer_of(open);
  const std::size_t offset = placer.offset(position_from(params.at("position")));
  return hover_json(editor::hover(open.analysis, open.document.text(), offset), placer);
}

Json Server::document_symbol(Json& params) {
  const Open& open = document_of(params);
  return document_symbols_json(editor::outline(open.analysis, open.document.text()),
                               placer_of(open), client_.hierarchical_symbols, document_uri(params));
}

Json Server::folding_range(Json& params) {
  const Open& open = document_of(params);
  return folding_ranges_json(editor::folds(open.analysis), placer_of(open));
}

// A whole document's layout, or that of the lines that start in the
// request's range; the options (tab size, spaces) are the layout's own.
Json Server::formatting(Json& params) {
  const Open& open = document_of(params);
  const Placer placer = placer_of(open);
  const std::string_view text = open.document.text();
  editor::Span range{0, text.size()};
  // Both formatting methods come here, and the "range" parameter tells them apart: without it the
  // span stays the whole text.
  if (const auto found = params.find("range"); found != params.end()) {
    const Range asked = range_from(*found);
    range = {placer.offset(asked.start), placer.offset(asked.end)};
  }
  return text_edits_json(editor::format(open.analysis, text, range), placer);
}

Json Server::definition(Json& params) {
  const Open& open = document_of(params);
  const Placer placer = placer_of(open);
  const std::optional<editor::Span> found =
      editor::definition(open.analysis, placer.offset(position_from(params.at("position"))));
  if (!found) return nullptr;
  // The result is a single Location, not a list, so the one element is taken out of the array
  // built for the one span.
  return locations_json({*found}, placer, document_uri(params)).at(0);
}

Json Server::references(Json& params) {
  const Open& open = document_of(params);
  const Placer placer = placer_of(open);
  return locations_json(editor::references(open.analysis, open.document.text(),
                                           placer.offset(position_from(params.at("position")))),
                        placer, document_uri(params));
}

Json Server::document_highlight(Json& params) {
  const Open& open = document_of(params);
  const Placer placer = placer_of(open);
  return highlights_json(
      editor::same_keys(open.analysis, placer.offset(position_from(params.at("position")))),
      placer);
}

Json Server::inlay_hint(Json& params) {
  const Open& open = document_of(params);
  const Placer placer = placer_of(open);
  const Range asked = range_from(params.at("range"));
  return inlay_hints_json(
      editor::inlay_hints(open.analysis, {placer.offset(asked.start), placer.offset(asked.end)}),
      placer);
}

// The tokens of a document, kept with a new id, so that the next request
// may ask for what changed since.
Json Server::semantic_tokens(Json& params) {
  Open& open = open_document(params);
  open.tokens = semantic_token_data(editor::semantic_tokens(open.analysis, open.document.text()),
                                    placer_of(open));
  // The counter serves all documents and is not reset, so an id from another document, or from
  // before a document was reopened, cannot match.
  open.tokens_id = std::to_string(++tokens_sent_);
  return {{"resultId", open.tokens_id}, {"data", open.tokens}};
}

// Answers with the difference from the tokens last sent for this document. If those had id "3", a
// request naming "3" gets a delta with a new id, and naming "3" once more then gets the whole
// list, as just the latest tokens are kept.
Json Server::semantic_tokens_delta(Json& params) {
  Open& open = open_document(params);
  const Json& previous = params.at("previousResultId");
  if (!previous.is_string() || previous.get_ref<const std::string&>() != open.tokens_id)
    return semantic_tokens(params);  // the whole, where the client's is not the last sent
  // Must come before the next assignment, which overwrites the tokens that the delta starts from.
  std::vector<std::int64_t> before = std::move(open.tokens);
  open.tokens = semantic_token_data(editor::semantic_tokens(open.analysis, open.document.text()),
                                    placer_of(open));
  open.tokens_id = std::to_string(++tokens_sent_);
  return semantic_tokens_delta_json(before, open.tokens, open.tokens_id);
}

void Server::publish(const std::string& uri, Open& open) {
  // The same diagnostics again are not sent: a keystroke in a comment of a
  // source with many findings would send them all, unchanged, each time.
  Json diagnostics = diagnostics_json(editor::notices(open.analysis), placer_of(open), uri);
  // The version is not compared, so an edit that leaves the diagnostics equal sends nothing, and
  // the client keeps those of the earlier version.
  if (diagnostics == open.published) return;
  // A copy, since the notification below moves the original away.
  open.published = diagnostics;
  channel_.notify("textDocument/publishDiagnostics", {{"uri", uri},
                                                      {"version", open.document.version()},
                                                      {"diagnostics", std::move(diagnostics)}});
}

void Server::log_problem(std::string_view problem) {
  channel_.note(problem);
  channel_.notify("window/logMessage", message_params(MessageType::error, problem));
}

// Counts the texts alone, in bytes: analyses, kept tokens and offered edits are not in the sum.
std::size_t Server::document_bytes() const {
  std::size_t bytes = 0;
  for (const auto& [uri, open] : documents_) bytes += open.document.text().size();
  return bytes;
}

}  // namespace tarnkey::lsp
