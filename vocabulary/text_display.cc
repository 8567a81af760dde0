/*
 * Turns source bytes into text for a terminal, one character at a time. shown_char alone decides
 * form, length and width; text_columns and append_shown both step through a text by it, so they
 * split it alike. terminal_safe takes that path only when holds_control returns true, and
 * otherwise copies the text unchanged.
 */
#include "vocabulary/text_display.h"

namespace tarnkey {

ShownChar shown_char(const unsigned char* p, const unsigned char* end) {
  using Form = ShownChar::Form;
  const unsigned char c = *p;
  if ((c >= 0x20 && c < 0x7F) || c == '\t') return {Form::as_it_is, 1, 1};
  if (c < 0x20) return {Form::caret, 1, 2};
  // Only 0x7F and above get here, so a length of 0 means DEL or a byte to be shown in octal.
  if (const std::size_t length = printable_utf8_length(p, end))
    return {Form::as_it_is, length, character_columns(utf8_code_point(p, length))};
  // Taking a single byte lets the next call start at the following one: a zero-width space, E2 80
  // 8B, becomes \342\200\213 in twelve columns.
  return {Form::octal, 1, 4};
}

std::size_t text_columns(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  std::size_t columns = 0;
  for (; p != end; p += shown_char(p, end).bytes) columns += shown_char(p, end).columns;
  return columns;
}

void append_shown(std::string& out, Bytes bytes) {
  const unsigned char* p = bytes.data();
  const unsigned char* const end = p + bytes.size();
  while (p != end) {
    const ShownChar shown = shown_char(p, end);
    const unsigned char c = *p;
    switch (shown.form) {
      case ShownChar::Form::caret:
        out += '^';
        // 0x00 to 0x1F land on "@" to "_": 0x1B + 0x40 is 0x5B, "[".
        out += static_cast<char>(c + 0x40);
        break;
      case ShownChar::Form::octal:
        append_octal(out, c);
        break;
      case ShownChar::Form::as_it_is:
        out.append(reinterpret_cast<const char*>(p), shown.bytes);
        break;
    }
    p += shown.bytes;
  }
}

bool holds_control(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  for (const unsigned char* at = p; at != end; ++at) {
    const unsigned char c = *at;
    if ((c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F) ||
        (c == 0xC2 && at + 1 != end && at[1] >= 0x80 && at[1] <= 0x9F))
      return true;
  }
  return false;
}

std::string terminal_safe(std::string_view text) {
  if (!holds_control(text)) return std::string(text);
  std::string shown;
  append_shown(shown, bytes_of(text));
  return shown;
}

void append_octal(std::string& out, unsigned char c) {
  out += '\\';
  // The top digit is at most 3 and needs no mask: 0x7F splits into 1, 7 and 7.
  out += static_cast<char>('0' + (c >> 6));
  out += static_cast<char>('0' + ((c >> 3) & 7));
  out += static_cast<char>('0' + (c & 7));
}

}  // namespace tarnkey
