#include "lsp/protocol.h"

namespace tarnkey::lsp {

namespace {

std::int64_t number_at(const Json& value, const char* name) {
  const Json& number = value.at(name);
  if (!number.is_number_integer())
    throw InvalidParams{std::string("'") + name + "' is not an integer"};
  return number.get<std::int64_t>();
}

}  // namespace

Position position_from(const Json& value) {
  return {number_at(value, "line"), number_at(value, "character")};
}

Range range_from(const Json& value) {
  return {position_from(value.at("start")), position_from(value.at("end"))};
}

std::string document_uri(const Json& params) {
  return params.at("textDocument").at("uri").get<std::string>();
}

}  // namespace tarnkey::lsp
