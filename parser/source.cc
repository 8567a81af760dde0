#include "parser/source.h"

#include <cstring>

#include "parser/dispatch.h"
#include "parser/warnings.h"

namespace tarnkey {

FeedResult compile_complete_lines(ParserState& state, Bytes text) {
  const unsigned char* const begin = text.data();
  const unsigned char* const end = begin + text.size();
  const unsigned char* line = begin;
  while (line != end) {
    const auto* newline = static_cast<const unsigned char*>(
        std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
    if (newline == nullptr) break;
    const unsigned char* line_end = newline;
    if (line_end != line && line_end[-1] == '\r') --line_end;
    ++state.line_number;
    if (dispatch_line(state, {line, line_end}) == Flow::section_full)
      return {static_cast<std::size_t>(newline + 1 - begin), Flow::section_full};
    line = newline + 1;
  }
  return {static_cast<std::size_t>(line - begin), Flow::go_on};
}

Flow compile_last_line(ParserState& state, Bytes rest) {
  if (rest.empty()) return Flow::go_on;
  ++state.line_number;
  // With no newline before it, the last line is the whole source.
  if (state.detail != nullptr && state.line_number == 1) [[unlikely]]
    check_line_ends(state, rest);
  return dispatch_line(state, rest);
}

Flow compile_source(ParserState& state, Bytes text) {
  const FeedResult fed = compile_complete_lines(state, text);
  if (fed.flow == Flow::section_full) return fed.flow;
  return compile_last_line(state, text.subspan(fed.used));
}

}  // namespace tarnkey
