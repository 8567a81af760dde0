// What each part of a text is, for an editor that colours through the
// language server rather than a grammar of its own: comments, control
// lines, keys, actions, extra texts, variable names and values, and the
// escapes inside keys, names, texts and values.
#pragma once

#include <vector>

#include "editor/analysis.h"

namespace tarnkey::editor {

struct Token {
  enum class Kind : unsigned char {
    comment,
    control,  // a control line, whole
    key,      // a binding's key, but for its escapes
    action,   // a binding's action word
    text,     // an extra text or a variable's value, but for its escapes
    name,     // a variable's name, but for its escapes
    equals,   // the "=" of a variable line
    escape,   // "\e", "^X", "\033", "\ " in a key, name, text or value
  };
  Span span;  // never empty, and within one line as editors count lines
  Kind kind;
};

/// The tokens of `text`, which `analysis` is of, in text order, none
/// overlapping another. Lines after a full section, which the parse did
/// not read, get none but their comments. Never fails.
std::vector<Token> semantic_tokens(const Analysis& analysis, std::string_view text);

}  // namespace tarnkey::editor
