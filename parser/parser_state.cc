#include "parser/parser_state.h"

#include <string>

#include "vocabulary/message_text.h"

namespace tarnkey {

ParserState::ParserState(MessageSink& message_sink) : sink(&message_sink) { reset_sections(*this); }

std::array<Bytes, 3> section_bytes(const ParserState& state) {
  return {state.sections[0].bytes(), state.sections[1].bytes(), state.sections[2].bytes()};
}

void reset_sections(ParserState& state) {
  for (SectionTable& table : state.sections) table.clear();
}

void report_line_error(ParserState& state, std::string_view message) {
  std::string prefix = "line ";
  append_number(prefix, state.line_number);
  prefix += ": ";
  state.sink->write(prefix);
  state.sink->write(message);
  state.sink->write("\n");
  ++state.error_count;
}

}  // namespace tarnkey
