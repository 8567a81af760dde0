/*
 * Decodes one caret or backslash sequence into a single byte, returned with the position just
 * after it; `p` must be before `end`.
 */
#include "parser/escape.h"

namespace tarnkey {

namespace {

constexpr bool is_octal_digit(unsigned char c) { return c >= '0' && c <= '7'; }

}  // namespace

CharRead read_escape(const unsigned char* p, const unsigned char* end) {
  const unsigned char introducer = *p++;
  // An introducer with nothing after it stands for itself.
  if (p == end) return {introducer, p};
  if (introducer == '^') return {static_cast<unsigned char>(*p & 0x1F), p + 1};

  const unsigned char c = *p++;
  if (is_octal_digit(c)) {
    unsigned value = c - '0';
    // Takes at most three digits and keeps the low eight bits: \101 gives 65, \400 wraps to 0.
    for (int digits = 1; digits < 3 && p != end && is_octal_digit(*p); ++digits)
      value = (value * 8 + (*p++ - '0')) & 0xFF;
    return {static_cast<unsigned char>(value), p};
  }
  switch (c) {
    case 'b':  // a carriage return, like \r; existing sources rely on it
    case 'r':
      return {13, p};
    case 'e':
      return {27, p};
    case 'n':
      return {10, p};
    case 't':
      return {9, p};
    // Other characters stand for themselves, so \# gives "#".
    default:
      return {c, p};
  }
}

}  // namespace tarnkey
