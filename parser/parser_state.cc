#include "parser/parser_state.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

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
  // The text goes out in as few pieces as it can: a run with many errors
  // writes little else.
  constexpr std::string_view before = "line ", after = ": ";
  const Decimal number(state.line_number);
  std::array<char, before.size() + decltype(number)::capacity + after.size()> prefix;
  char* end = std::copy(before.begin(), before.end(), prefix.data());
  end = std::copy(number.text().begin(), number.text().end(), end);
  end = std::copy(after.begin(), after.end(), end);
  state.sink->write({prefix.data(), static_cast<std::size_t>(end - prefix.data())});
  state.sink->write(message);
  state.sink->write("\n");
  ++state.error_count;
}

}  // namespace tarnkey
