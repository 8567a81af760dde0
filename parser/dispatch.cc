#include "parser/dispatch.h"

#include <cstring>
#include <string_view>

#include "parser/binding.h"
#include "parser/diagnostics.h"
#include "parser/variable.h"
#include "parser/warnings.h"

namespace tarnkey {

namespace {

bool starts_with(Bytes line, std::string_view prefix) {
  return line.size() >= prefix.size() &&
         std::memcmp(line.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

std::optional<Flow> handle_control_line(ParserState& state, Bytes line) {
  // Each keyword is compared over one character fewer than its length, as
  // existing sources expect: "#end of bindings" selects the variables. The
  // second character tells the keywords apart, so most comments are ruled
  // out by it alone.
  if (line.size() < 3 || line[0] != '#') return std::nullopt;
  switch (line[1]) {
    case 'l':
      if (!starts_with(line, "#line-edi")) break;
      if (state.detail != nullptr) check_control_line(state, line, "#line-edit");
      state.current = SectionId::line_edit;
      return Flow::go_on;
    case 'c':
      if (!starts_with(line, "#comman")) break;
      if (state.detail != nullptr) check_control_line(state, line, "#command");
      state.current = SectionId::command;
      return Flow::go_on;
    case 'e':
      if (!starts_with(line, "#en")) break;
      if (state.detail != nullptr) check_control_line(state, line, "#env");
      state.current = SectionId::variable;
      return Flow::go_on;
    case 's':
      if (!starts_with(line, "#sto")) break;
      if (state.detail != nullptr) check_control_line(state, line, "#stop");
      if (append_byte(state, 0) == Flow::section_full) return Flow::section_full;
      return append_byte(state, ACTION_STOP);
    default:
      break;
  }
  return std::nullopt;
}

Bytes strip_line(Bytes line) {
  Cursor cursor(line);
  cursor.skip_blanks();
  const unsigned char* start = cursor.pos;
  if (cursor.at_end() || *start == '#') return {start, start};  // blank or comment line
  const unsigned char* from = start + 1;
  for (;;) {
    const auto* hash = static_cast<const unsigned char*>(
        std::memchr(from, '#', static_cast<std::size_t>(cursor.end - from)));
    if (hash == nullptr) return {start, cursor.end};
    // Only the one character before the "#" is looked at.
    if (hash == start || hash[-1] != '\\') return {start, hash};
    from = hash + 1;
  }
}

Flow dispatch_line(ParserState& state, Bytes line) {
  if (state.detail != nullptr) [[unlikely]] {
    state.detail->line = line;
    state.detail->fill_before = state.section(state.current).size();
  }
  if (auto flow = handle_control_line(state, line)) return *flow;
  const Bytes text = strip_line(line);
  if (text.empty()) {
    if (state.detail != nullptr) [[unlikely]]
      check_comment_line(state, line);
    return Flow::go_on;
  }
  if (state.current == SectionId::variable) return parse_variable_line(state, text);
  return parse_binding_line(state, text);
}

}  // namespace tarnkey
