#include "parser/parser_state.h"

#include <charconv>

namespace tarnkey {

ParserState::ParserState(MessageSink& message_sink) : sink(&message_sink) { reset_sections(*this); }

std::array<Bytes, 3> section_bytes(const ParserState& state) {
  return {state.sections[0].bytes(), state.sections[1].bytes(), state.sections[2].bytes()};
}

void reset_sections(ParserState& state) {
  for (SectionTable& table : state.sections) table.clear();
}

void report_line_error(ParserState& state, std::string_view message) {
  char prefix[32] = "line ";
  char* end = std::to_chars(prefix + 5, prefix + sizeof prefix - 2, state.line_number).ptr;
  *end++ = ':';
  *end++ = ' ';
  state.sink->write({prefix, static_cast<std::size_t>(end - prefix)});
  state.sink->write(message);
  state.sink->write("\n");
  ++state.error_count;
}

}  // namespace tarnkey
