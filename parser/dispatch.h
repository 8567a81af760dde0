// One source line at a time: control lines select a section or add a stop
// entry, blank and comment lines are dropped, and everything else goes to
// the binding or the variable parser of the current section.
#pragma once

#include <cstring>
#include <string_view>

#include "parser/parser_state.h"
#include "vocabulary/bytes.h"
#include "vocabulary/control_words.h"

namespace tarnkey {

/// What the caller knows of a line, so that it is not looked for again.
struct LineHints {
  const unsigned char* first_hash = nullptr;  // the line's first "#", or its end; null: not known
  const unsigned char* readable = nullptr;    // bytes after the line that may be read; null: none
};

/// Whether `line` can be dropped at once: it is empty, or a "#" and a
/// second character that starts no control word make it a comment. Most
/// lines of a source are such; where each line is read closely
/// (`closely`: for warnings, or for an editor), comments are looked at too.
inline bool plainly_nothing(bool closely, Bytes line) {
  return !closely && (line.empty() ||
                      (line[0] == '#' && (line.size() < 3 || !may_start_control_word(line[1]))));
}

/// The control word that makes `line` (as read, without its line end) a
/// control line: the line starts with the word without its last character.
/// Null for any other line.
inline const ControlWord* control_word_of(Bytes line) {
  // The second character tells the control words apart, so most comments
  // are ruled out by it alone.
  if (line.size() < 3 || line[0] != '#') return nullptr;
  for (const ControlWord& control : CONTROL_WORDS) {
    const std::string_view prefix = control.prefix();
    if (line[1] == static_cast<unsigned char>(control.word[1]) && line.size() >= prefix.size() &&
        std::memcmp(line.data(), prefix.data(), prefix.size()) == 0)
      return &control;
  }
  return nullptr;
}

/// Handles one line as read, without its line end: a control line (one
/// that starts with a control word without its last character, "#line-edi",
/// "#comman", "#en", "#sto", whatever follows), a comment, or an entry of
/// the current section. Findings are reported and counted. When the line's
/// entry did not fit in its section, that is reported once, at the line's
/// end, and Flow::section_full returned: the run ends there.
Flow dispatch_line(ParserState& state, Bytes line, const LineHints& hints = {});

/// The meaningful text of a line: from its first non-blank character up to
/// a "#" that starts the text or is not directly after a backslash.
/// `first_hash` is where the line's first "#" is, or its end; null when
/// that is not known.
Bytes strip_line(Bytes line, const unsigned char* first_hash = nullptr);

}  // namespace tarnkey
