#include "parser/dispatch.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "parser/binding.h"
#include "parser/cursor.h"
#include "parser/findings.h"
#include "parser/line_feed.h"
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

// Handles the line if it is a control line, and returns how it went;
// nullopt if it is none.
std::optional<Flow> handle_control_line(ParserState& state, Bytes line) {
  const ControlWord* const control = control_word_of(line);
  if (control == nullptr) return std::nullopt;
  if (state.line_sink != nullptr) [[unlikely]]
    give_control_line(state, *control);
  if (state.look_for_warnings) check_control_line(state, line, *control);
  if (control->selects) {
    state.current = *control->selects;
    return Flow::go_on;
  }
  SectionTable& section = state.section(state.current);
  const std::size_t fill_before = section.size();
  section.append(0);
  section.append(ACTION_STOP);
  if (state.look_for_warnings) note_stop_entry(state);
  return end_entry(state, section, fill_before);
}

// The line, other than a control line.
Flow dispatch_text(ParserState& state, Bytes line, const LineHints& hints) {
  const Bytes text = strip_line(line, hints.first_hash);
  if (text.empty()) {
    // A comment ends where the text so far ends; a blank line is nothing.
    if (text.data() != line.data() + line.size()) state.last_text_end = line.data() + line.size();
    if (state.look_for_warnings) [[unlikely]]
      check_comment_line(state, line);
    return Flow::go_on;
  }
  const unsigned char* const readable =
      hints.readable != nullptr ? hints.readable : text.data() + text.size();
  if (state.current == SectionId::variable) return parse_variable_line(state, text, readable);
  return parse_binding_line(state, text, readable);
}

}  // namespace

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

Flow dispatch_line(ParserState& state, Bytes line, const LineHints& hints) {
  state.line = line;
  if (!line.empty() && line[0] == '#')
    if (const auto flow = handle_control_line(state, line)) return *flow;
  return dispatch_text(state, line, hints);
}

}  // namespace tarnkey
