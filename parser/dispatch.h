// One source line at a time: control lines select a section or add a stop
// entry, blank and comment lines are dropped, and everything else goes to
// the binding or the variable parser of the current section.
#pragma once

#include <optional>

#include "parser/parser_state.h"
#include "vocabulary/bytes.h"
#include "vocabulary/control_words.h"

namespace tarnkey {

/// What the caller knows of a line, so that it is not looked for again.
struct LineHints {
  const unsigned char* first_hash = nullptr;  // the line's first "#", or its end; null: not known
  const unsigned char* readable = nullptr;    // bytes after the line that may be read; null: none
};

/// Whether a plain run can drop `line` at once: it is empty, or a "#" and
/// a second character that starts no control word make it a comment. Most
/// lines of a source are such; a detailed run looks at comments for
/// warnings.
inline bool plainly_nothing(const ParserState& state, Bytes line) {
  return state.detail == nullptr &&
         (line.empty() ||
          (line[0] == '#' && (line.size() < 3 || !may_start_control_word(line[1]))));
}

/// Handles one line as read, without its line end. Errors are reported and
/// counted; only a full section returns Flow::section_full.
Flow dispatch_line(ParserState& state, Bytes line, const LineHints& hints = {});

/// Handles the line if it is a control line: one that starts with a control
/// word without its last character ("#line-edi", "#comman", "#en", "#sto"),
/// whatever follows. Returns nullopt if the line is not a control line.
std::optional<Flow> handle_control_line(ParserState& state, Bytes line);

/// The meaningful text of a line: from its first non-blank character up to
/// a "#" that starts the text or is not directly after a backslash.
/// `first_hash` is where the line's first "#" is, or its end; null when
/// that is not known.
Bytes strip_line(Bytes line, const unsigned char* first_hash = nullptr);

}  // namespace tarnkey
