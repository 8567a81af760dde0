// Reading one character of a key, an extra text, a variable name or a value:
// plain, or written with a backslash or caret escape.
#pragma once

#include "parser/cursor.h"

namespace tarnkey {

/// Reads one character at the cursor, which must not be at the end, and moves
/// the cursor past what it used. Returns the value 0 to 255. Never fails:
///   \ and 1-3 octal digits   the number modulo 256
///   \b 13  \e 27  \n 10  \r 13  \t 9   (\b is a carriage return, not 8)
///   \ and any other char c   c itself
///   ^ and any char c         c & 0x1F
///   any other char c         c itself
/// A backslash or caret that ends the text stands for itself (92 or 94), and
/// the cursor never moves past the end.
unsigned char read_escaped_char(Cursor& cursor);

}  // namespace tarnkey
