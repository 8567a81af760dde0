/*
 * Makes, empties and reads out the section tables of a parse, and creates its warning memory where
 * warnings are wanted.
 */
#include "parser/parser_state.h"

#include "parser/warning_memory.h"

namespace tarnkey {

ParserState::ParserState(DiagnosticSink& diagnostic_sink, bool with_warnings)
    : look_for_warnings(with_warnings), sink(&diagnostic_sink) {
  if (with_warnings) warning_memory = std::make_unique<WarningMemory>();
  reset_sections(*this);
}

// Defaulted here because unique_ptr can delete only a complete WarningMemory, which the header
// merely declares.
ParserState::~ParserState() = default;

std::array<Bytes, 3> section_bytes(const ParserState& state) {
  return {state.sections[0].bytes(), state.sections[1].bytes(), state.sections[2].bytes()};
}

void reset_sections(ParserState& state) {
  for (SectionTable& table : state.sections) table.clear();
}

}  // namespace tarnkey
