/*
 * Turns what a client sends into the values that the server works with. A message body first goes
 * through parse_json, where Builder receives the parser's events and puts up the value under
 * limits on count and depth; the other functions then read single parts out of that value. They
 * throw InvalidParams from checks of their own, and let the JSON library's exceptions through
 * where a member is missing or has another type.
 */
#include "lsp/protocol.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace tarnkey::lsp {

namespace {

// LSP's uinteger ends here.
constexpr std::int64_t LARGEST_UINTEGER = 2147483647;

// A fraction or a string throws InvalidParams; a missing member throws the library's own exception
// from at().
std::int64_t number_at(const Json& value, const char* name) {
  const Json& number = value.at(name);
  if (!number.is_number_integer())
    throw InvalidParams{std::string("'") + name + "' is not an integer"};
  // Read as its own type: a number of 2^63 or more does not wrap.
  if (number.is_number_unsigned())
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(number.get<std::uint64_t>(), LARGEST_UINTEGER));
  // The parser gives a number without a minus sign as unsigned, so from parsed text only those
  // with one come here. They pass unchanged: only the upper end is limited.
  return std::min(number.get<std::int64_t>(), LARGEST_UINTEGER);
}

// Builds the value as nlohmann::json's own parse does, but for strings,
// which it moves into the value.
class Builder {
 public:
  explicit Builder(Json& root) : root_(&root) {}

  // put throws when there are too many values and otherwise returns an address, so these handlers
  // report true and the parse stops early only by an exception.
  bool null() { return put(nullptr) != nullptr; }
  bool boolean(bool value) { return put(value) != nullptr; }
  bool number_integer(Json::number_integer_t value) { return put(value) != nullptr; }
  bool number_unsigned(Json::number_unsigned_t value) { return put(value) != nullptr; }
  bool number_float(Json::number_float_t value, const std::string&) {
    return put(value) != nullptr;
  }
  bool string(std::string& value) { return put(std::move(value)) != nullptr; }
  bool binary(Json::binary_t& value) { return put(Json::binary(std::move(value))) != nullptr; }
  bool start_object(std::size_t) {
    // The pointer is to the object in its final place, so that later members are written straight
    // into it.
    open_.push_back(put(Json::object()));
    check_depth();
    return true;
  }
  bool key(std::string& name) {
    // Creates the member as null until its value arrives. A repeated key finds the same member, so
    // the last value wins. One pointer is enough, since a key's value is placed before any nested
    // key can replace it.
    member_ = &(*open_.back())[std::move(name)];
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    open_.push_back(put(Json::array()));
    check_depth();
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  [[noreturn]] bool parse_error(std::size_t, const std::string&,
                                const nlohmann::detail::exception& error) {
    // Thrown as the library's base exception, the type of the reference: a handler for
    // Json::exception catches it, one for a derived type does not.
    throw error;
  }

 private:
  // Where `value` goes: the root, the end of the open array, or the
  // member whose key came last. Only the innermost open value grows, so
  // the pointers to the others stay valid.
  Json* put(Json value) {
    // Containers count as well as what they hold, but keys do not: [1, 2] is three values.
    if (++values_ > MAX_JSON_VALUES)
      throw TooLarge{"a message holds at most " + std::to_string(MAX_JSON_VALUES) + " values"};
    if (open_.empty()) {
      *root_ = std::move(value);
      return root_;
    }
    Json& container = *open_.back();
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  void check_depth() const {
    // Runs after the push, so 256 open containers pass and the 257th throws.
    if (open_.size() > MAX_JSON_DEPTH)
      throw TooLarge{"a message nests at most " + std::to_string(MAX_JSON_DEPTH) + " levels"};
  }

  Json* root_;
  std::vector<Json*> open_;
  Json* member_ = nullptr;
  std::size_t values_ = 0;
};

}  // namespace

Json parse_json(std::string_view body) {
  Json root;
  Builder builder(root);
  // The result is not read, because a failed parse leaves through parse_error as an exception.
  Json::sax_parse(body.begin(), body.end(), &builder);
  return root;
}

Position position_from(const Json& value) {
  return {number_at(value, "line"), number_at(value, "character")};
}

// An end before its start is let through; Server::code_action raises such an end to the start
// itself.
Range range_from(const Json& value) {
  return {position_from(value.at("start")), position_from(value.at("end"))};
}

std::string document_uri(const Json& params) {
  return params.at("textDocument").at("uri").get<std::string>();
}

namespace {

// The value at `path` below `value`; null where any step is missing.
const Json* find_path(const Json& value, std::initializer_list<const char*> path) {
  // The result points into the given value and must not outlive it. A member holding JSON null
  // counts as found, so callers still check the type.
  const Json* at = &value;
  for (const char* name : path) {
    if (!at->is_object()) return nullptr;
    const auto next = at->find(name);
    if (next == at->end()) return nullptr;
    at = &*next;
  }
  return at;
}

bool is_true(const Json* value) {
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

}  // namespace

ClientCapabilities capabilities_from(const Json& params) {
  ClientCapabilities can;
  if (const Json* encodings = find_path(params, {"capabilities", "general", "positionEncodings"});
      encodings != nullptr && encodings->is_array())
    for (const Json& encoding : *encodings) can.utf8 = can.utf8 || encoding == "utf-8";
  can.hierarchical_symbols =
      is_true(find_path(params, {"capabilities", "textDocument", "documentSymbol",
                                 "hierarchicalDocumentSymbolSupport"}));
  const Json* literals =
      find_path(params, {"capabilities", "textDocument", "codeAction", "codeActionLiteralSupport"});
  can.code_action_literals = literals != nullptr && literals->is_object();
  return can;
}

Json apply_edit_params(const Json& params) {
  if (params.at("command") != APPLY_FIX_COMMAND)
    throw InvalidParams{"no such command: " + params.at("command").dump()};
  const Json& arguments = params.at("arguments");
  // The size is checked before the elements are read. What the edit holds is not looked at.
  if (!arguments.is_array() || arguments.size() != 2 || !arguments[0].is_string() ||
      !arguments[1].is_object())
    throw InvalidParams{"the command's arguments are a title and a workspace edit"};
  return {{"label", arguments[0]}, {"edit", arguments[1]}};
}

// A missing context or list gives an empty result, which makes Server::code_action go by the
// requested range instead.
std::vector<NamedDiagnostic> context_diagnostics(const Json& params) {
  std::vector<NamedDiagnostic> named;
  const auto context = params.find("context");
  if (context == params.end() || !context->is_object()) return named;
  const auto diagnostics = context->find("diagnostics");
  if (diagnostics == context->end()) return named;
  if (!diagnostics->is_array()) throw InvalidParams{"the context's diagnostics are an array"};
  for (const Json& diagnostic : *diagnostics) {
    const auto code = diagnostic.find("code");
    // A numeric code is treated like a missing one and becomes the empty string.
    named.push_back(
        {range_from(diagnostic.at("range")),
         code != diagnostic.end() && code->is_string() ? code->get<std::string>() : std::string()});
  }
  return named;
}

bool wants_quick_fixes(const Json& params) {
  const auto context = params.find("context");
  // No "only" list means any kind will do, while an empty list reaches the end and gives false.
  if (context == params.end() || !context->contains("only")) return true;
  for (const Json& kind : context->at("only")) {
    const std::string& name = kind.get_ref<const std::string&>();
    if (name == "quickfix" || name.empty()) return true;
  }
  return false;
}

}  // namespace tarnkey::lsp
