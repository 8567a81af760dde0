#include "parser/dispatch.h"

#include <cstring>
#include <string_view>

#include "parser/binding.h"
#include "parser/diagnostics.h"
#include "parser/variable.h"
#include "parser/warnings.h"

namespace tarnkey {

namespace {

// The first "#" from `from` on, or `end`.
const unsigned char* find_hash(const unsigned char* from, const unsigned char* end) {
  const auto* hash = static_cast<const unsigned char*>(
      std::memchr(from, '#', static_cast<std::size_t>(end - from)));
  return hash != nullptr ? hash : end;
}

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

Bytes strip_line(Bytes line, const unsigned char* first_hash) {
  Cursor cursor(line);
  cursor.skip_blanks();
  const unsigned char* start = cursor.pos;
  if (cursor.at_end() || *start == '#') return {start, start};  // blank or comment line
  const auto* hash = first_hash;
  if (hash == nullptr) hash = find_hash(start + 1, cursor.end);
  // Only the one character before the "#" is looked at.
  while (hash != cursor.end && hash[-1] == '\\') hash = find_hash(hash + 1, cursor.end);
  return {start, hash};
}

Flow dispatch_line(ParserState& state, EntryWriter& out, Bytes line, const LineHints& hints) {
  if (state.detail != nullptr) [[unlikely]] {
    state.detail->line = line;
    state.detail->fill_before = out.size();
  }
  // A control line writes to the section itself, or selects another.
  if (!line.empty() && line[0] == '#') {
    out.commit();
    if (auto flow = handle_control_line(state, line)) {
      out.resume(state.section(state.current));
      return *flow;
    }
  }
  const Bytes text = strip_line(line, hints.first_hash);
  if (text.empty()) {
    if (state.detail != nullptr) [[unlikely]]
      check_comment_line(state, line);
    return Flow::go_on;
  }
  const unsigned char* const readable =
      hints.readable != nullptr ? hints.readable : text.data() + text.size();
  if (state.current == SectionId::variable) return parse_variable_line(state, out, text, readable);
  return parse_binding_line(state, out, text, readable);
}

}  // namespace tarnkey
