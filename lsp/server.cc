#include "lsp/server.h"

#include <array>

#include "lsp/features.h"
#include "tarnkey_version.h"

namespace tarnkey::lsp {

namespace {

std::string body_of(const Json& message) {
  // A text cut within a character by a byte range is shown with U+FFFD
  // rather than refused.
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool lists_utf8(const Json& params) {
  const Json* encodings = &params;
  for (const char* name : {"capabilities", "general", "positionEncodings"}) {
    if (!encodings->is_object() || !encodings->contains(name)) return false;
    encodings = &(*encodings)[name];
  }
  if (!encodings->is_array()) return false;
  for (const Json& encoding : *encodings)
    if (encoding == "utf-8") return true;
  return false;
}

}  // namespace

const Server::Method* Server::find_method(std::string_view name) {
  static constexpr std::array<Method, 12> METHODS{{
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
  }};
  for (const Method& method : METHODS)
    if (method.name == name) return &method;
  return nullptr;
}

std::optional<int> Server::handle(std::string_view body) {
  Json message;
  try {
    message = parse_json(body);
  } catch (const Json::exception& error) {
    respond_error(nullptr, ErrorCode::parse_error, error.what());
    return std::nullopt;
  }
  if (!message.is_object()) {
    respond_error(nullptr, ErrorCode::invalid_request, "a message is a JSON object");
    return std::nullopt;
  }
  const auto id_field = message.find("id");
  const bool has_id = id_field != message.end();
  const Json id = has_id ? *id_field : Json(nullptr);
  const auto method_field = message.find("method");
  if (method_field == message.end()) {
    // A response: the server asks the client nothing that needs one.
    if (!has_id) respond_error(nullptr, ErrorCode::invalid_request, "a message has no method");
    return std::nullopt;
  }
  if (message.value("jsonrpc", Json()) != "2.0" || !method_field->is_string() ||
      (has_id && !id.is_string() && !id.is_number_integer())) {
    respond_error(has_id && (id.is_string() || id.is_number_integer()) ? id : Json(nullptr),
                  ErrorCode::invalid_request,
                  "a request has \"jsonrpc\": \"2.0\", a method name and a number or text as id");
    return std::nullopt;
  }
  const std::string& name = method_field->get_ref<const std::string&>();
  if (name == "exit") return shut_down_ ? 0 : 1;
  const Method* method = find_method(name);
  Json no_params = Json::object();
  Json& params = message.contains("params") ? message["params"] : no_params;
  if (!has_id) {
    // Notifications: those that are not known, and those that come before
    // "initialize" or after "shutdown", are dropped.
    if (method == nullptr || method->request || !initialized_ || shut_down_) return std::nullopt;
    try {
      (this->*method->handler)(params);
    } catch (const InvalidParams& error) {
      log_problem(name + ": " + error.what);
    } catch (const Json::exception& error) {
      log_problem(name + ": " + error.what());
    }
    return std::nullopt;
  }
  if (!initialized_ && name != "initialize") {
    respond_error(id, ErrorCode::server_not_initialized, "the server has not been initialized");
    return std::nullopt;
  }
  if (shut_down_) {
    respond_error(id, ErrorCode::invalid_request, "the server is shutting down");
    return std::nullopt;
  }
  if (method == nullptr || !method->request) {
    respond_error(id, ErrorCode::method_not_found, "no such method: " + name);
    return std::nullopt;
  }
  if (initialized_ && name == "initialize") {
    respond_error(id, ErrorCode::invalid_request, "the server is initialized already");
    return std::nullopt;
  }
  try {
    respond(id, (this->*method->handler)(params));
  } catch (const InvalidParams& error) {
    respond_error(id, ErrorCode::invalid_params, error.what);
  } catch (const Json::exception& error) {
    respond_error(id, ErrorCode::invalid_params, error.what());
  }
  return std::nullopt;
}

Json Server::initialize(Json& params) {
  if (!params.is_object()) throw InvalidParams{"the parameters of initialize are an object"};
  encoding_ = lists_utf8(params) ? Encoding::utf8 : Encoding::utf16;
  initialized_ = true;
  return {
      {"capabilities",
       {
           {"positionEncoding", encoding_ == Encoding::utf8 ? "utf-8" : "utf-16"},
           {"textDocumentSync",
            {{"openClose", true},
             {"change", number_of(TextDocumentSyncKind::incremental)},
             {"save", {{"includeText", false}}}}},
           {"completionProvider", {{"triggerCharacters", {"#"}}}},
           {"hoverProvider", true},
           {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
           {"documentSymbolProvider", true},
           {"foldingRangeProvider", true},
       }},
      {"serverInfo", {{"name", "tarnkey-lsp"}, {"version", VERSION_NUMBER}}},
  };
}

Json Server::initialized(Json&) { return nullptr; }

Json Server::shutdown(Json&) {
  shut_down_ = true;
  return nullptr;
}

Json Server::did_open(Json& params) {
  Json& item = params.at("textDocument");
  std::string uri = item.at("uri").get<std::string>();
  const auto version = item.at("version").get<std::int64_t>();
  if (!item.at("text").is_string()) throw InvalidParams{"the text of a document is a string"};
  // The text is taken from the message, not copied: a document can be
  // large.
  std::string text = std::move(item.at("text").get_ref<std::string&>());
  documents_.erase(uri);
  Open open{Document(std::move(text), version), {}};
  open.analysis = analyse(open.document.text());
  const auto placed = documents_.emplace(std::move(uri), std::move(open)).first;
  publish(placed->first, placed->second);
  return nullptr;
}

Json Server::did_change(Json& params) {
  const std::string uri = document_uri(params);
  Open* open = find_open(uri);
  if (open == nullptr) {
    log_problem("textDocument/didChange: " + uri + " is not open; the change is ignored");
    return nullptr;
  }
  const Json& changes = params.at("contentChanges");
  if (!changes.is_array()) throw InvalidParams{"contentChanges is an array"};
  // Every change is checked before the first is made, so that a bad one
  // leaves the document as it was.
  std::vector<std::optional<Range>> ranges;
  for (const Json& change : changes) {
    if (!change.at("text").is_string()) throw InvalidParams{"the text of a change is a string"};
    ranges.push_back(change.contains("range") ? std::optional(range_from(change.at("range")))
                                              : std::nullopt);
  }
  for (std::size_t i = 0; i < ranges.size(); ++i)
    open->document.change(ranges[i], changes[i].at("text").get_ref<const std::string&>(),
                          encoding_);
  if (const auto version = params.at("textDocument").find("version");
      version != params.at("textDocument").end() && version->is_number_integer())
    open->document.set_version(version->get<std::int64_t>());
  open->analysis = analyse(open->document.text());
  publish(uri, *open);
  return nullptr;
}

Json Server::did_save(Json&) { return nullptr; }

Json Server::did_close(Json& params) {
  const std::string uri = document_uri(params);
  if (documents_.erase(uri) == 0) return nullptr;
  notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", Json::array()}});
  return nullptr;
}

Server::Open* Server::find_open(const std::string& uri) {
  const auto found = documents_.find(uri);
  return found == documents_.end() ? nullptr : &found->second;
}

Json Server::answer(const Json& params, Feature feature) {
  const std::string uri = document_uri(params);
  const Open* open = find_open(uri);
  if (open == nullptr) throw InvalidParams{"the document " + uri + " is not open"};
  return feature({uri, open->document, open->analysis, encoding_}, params);
}

Json Server::code_action(Json& params) { return answer(params, code_actions); }
Json Server::completion(Json& params) { return answer(params, lsp::completion); }
Json Server::hover(Json& params) { return answer(params, lsp::hover); }
Json Server::document_symbol(Json& params) {
  return answer(params,
                [](const OpenDocument& open, const Json&) { return document_symbols(open); });
}
Json Server::folding_range(Json& params) {
  return answer(params, [](const OpenDocument& open, const Json&) { return folding_ranges(open); });
}

void Server::publish(const std::string& uri, const Open& open) {
  Json list = diagnostics({uri, open.document, open.analysis, encoding_});
  if (open.analysis.findings_left_out > 0) {
    // Said where the last finding shown is, so that none is lost unseen.
    Json more = list.back();
    more.erase("code");
    more.erase("relatedInformation");
    more["severity"] = number_of(DiagnosticSeverity::information);
    more["message"] = std::to_string(open.analysis.findings_left_out) +
                      " more findings are not shown; mend these first";
    list.push_back(std::move(more));
  }
  notify("textDocument/publishDiagnostics",
         {{"uri", uri}, {"version", open.document.version()}, {"diagnostics", std::move(list)}});
}

void Server::respond(const Json& id, Json result) {
  output_->send(body_of({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}));
}

void Server::respond_error(const Json& id, ErrorCode code, std::string_view message) {
  output_->send(body_of({{"jsonrpc", "2.0"},
                         {"id", id},
                         {"error", {{"code", static_cast<int>(code)}, {"message", message}}}}));
}

void Server::notify(std::string_view method, Json params) {
  output_->send(body_of({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}));
}

void Server::log_problem(std::string_view problem) {
  output_->note(problem);
  notify("window/logMessage", {{"type", number_of(MessageType::error)}, {"message", problem}});
}

std::size_t Server::document_bytes() const {
  std::size_t bytes = 0;
  for (const auto& [uri, open] : documents_) bytes += open.document.text().size();
  return bytes;
}

}  // namespace tarnkey::lsp
