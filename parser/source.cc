#include "parser/source.h"

#include <algorithm>
#include <cstring>

#include "parser/dispatch.h"
#include "parser/line_scanner.h"
#include "parser/warnings.h"

namespace tarnkey {

namespace {

// A source's first line without the UTF-8 byte-order mark that starts it,
// if one does: an editor shows and sends none, and no key starts with one
// on purpose.
Bytes without_byte_order_mark(Bytes first) {
  if (first.size() >= 3 && first[0] == 0xEF && first[1] == 0xBB && first[2] == 0xBF)
    return first.subspan(3);
  return first;
}

// Flattened: the parsers of a line are taken into this loop, so that the
// scans keep their places in registers from line to line; the message
// functions, which are never inlined, stay out of it.
template <typename LineScanner>
[[gnu::flatten]] FeedResult compile_lines(ParserState& state, const Bytes whole) {
  // Read once: a byte stored in a section might, for all the compiler
  // knows, be this flag.
  const bool warnings = state.look_for_warnings;
  const bool closely = state.reads_closely();
  // The start of a source, where its first line is whole; a source of one
  // line without a newline is looked at by compile_last_line.
  Bytes text = whole;
  if (state.line_number == 0 && std::memchr(whole.data(), '\n', whole.size())) [[unlikely]] {
    if (warnings) check_source_start(state, whole);
    text = without_byte_order_mark(whole);
  }
  LineScanner lines(text);
  const unsigned char* const readable = text.data() + text.size();
  for (ScannedLine line; lines.next(line);) {
    const unsigned char* end = line.newline;
    if (end != line.begin && end[-1] == '\r') --end;
    ++state.line_number;
    if (plainly_nothing(closely, {line.begin, end})) continue;
    if (dispatch_line(state, {line.begin, end}, {std::min(line.first_hash, end), readable}) ==
        Flow::section_full)
      return {static_cast<std::size_t>(line.newline + 1 - whole.data()), Flow::section_full};
  }
  return {static_cast<std::size_t>(lines.rest() - whole.data()), Flow::go_on};
}

}  // namespace

FeedResult compile_complete_lines(ParserState& state, Bytes text) {
#if defined(__SSE2__)
  if (text.size() >= BLOCK_SCAN_FROM) return compile_lines<BlockLineScanner>(state, text);
#endif
  return compile_lines<SearchingLineScanner>(state, text);
}

Flow compile_last_line(ParserState& state, Bytes rest) {
  if (rest.empty()) return Flow::go_on;
  ++state.line_number;
  // With no newline before it, the last line is the whole source.
  if (state.line_number == 1) [[unlikely]] {
    // Columns count after the byte-order mark, as every finding's do.
    if (state.look_for_warnings) check_source_start(state, rest);
    rest = without_byte_order_mark(rest);
    if (state.look_for_warnings) check_line_ends(state, rest);
  }
  return dispatch_line(state, rest);
}

Flow compile_source(ParserState& state, Bytes text) {
  const FeedResult fed = compile_complete_lines(state, text);
  if (fed.flow == Flow::section_full) return fed.flow;
  return compile_last_line(state, text.subspan(fed.used));
}

}  // namespace tarnkey
