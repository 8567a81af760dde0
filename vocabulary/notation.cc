/*
 * Converts between source characters and the bytes they stand for, in both directions.
 * append_escaped picks for each byte a spelling that read_char turns back into the same byte, and
 * bytes_written_by runs that reader over a whole text. Plain characters are read inline in the
 * header; only a backslash or a caret leads to read_escape.
 */
#include "vocabulary/notation.h"

#include "vocabulary/formatting.h"
#include "vocabulary/text_display.h"

namespace tarnkey {

namespace {

constexpr bool is_octal_digit(unsigned char c) { return c >= '0' && c <= '7'; }

}  // namespace

CharRead read_escape(const unsigned char* p, const unsigned char* end) {
  const unsigned char introducer = *p++;
  if (p == end) return {introducer, p};
  // The mask keeps the low five bits: ^F is 0x46 & 0x1F = 6, and ^? gives 31, not 127.
  if (introducer == '^') return {static_cast<unsigned char>(*p & 0x1F), p + 1};

  const unsigned char c = *p++;
  if (is_octal_digit(c)) {
    unsigned value = c - '0';
    // At most three digits are taken, so a fourth stays a plain character; \777 reaches 511 and is
    // masked to 255.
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
    default:
      return {c, p};
  }
}

void append_escaped(std::string& out, Bytes bytes, Field field) {
  // In a text, blanks of the leading and of the trailing run are escaped.
  const bool is_text = field == Field::extra_text || field == Field::value;
  // For " a b " lead is 1 and trail 4, so the blank at 2 stays plain. In an all-blank text both
  // equal the size, and each blank is escaped.
  std::size_t lead = 0;
  while (lead < bytes.size() && bytes[lead] == ' ') ++lead;
  std::size_t trail = bytes.size();
  while (trail > lead && bytes[trail - 1] == ' ') --trail;

  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = bytes[i];
    switch (c) {
      case 27:
        out += "\\e";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '#':
      case '\\':
      case '^':
        out += '\\';
        out += static_cast<char>(c);
        continue;
      case ' ':
        if (!is_text || i < lead || i >= trail) out += '\\';
        out += ' ';
        continue;
      case '=':
        if (field == Field::name) out += '\\';
        out += '=';
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      out += '^';
      out += static_cast<char>(c + 0x40);
    } else if (c < 0x7F) {
      out += static_cast<char>(c);
    } else if (const std::size_t length =
                   printable_utf8_length(bytes.data() + i, bytes.data() + bytes.size())) {
      // A character the terminal shows, such as the é of José, is printed
      // as it is; the compiler reads its bytes back unchanged.
      out.append(reinterpret_cast<const char*>(bytes.data() + i), length);
      i += length - 1;
    } else {
      // Three digits even for small values, so that a digit after them is not read into the
      // number: 0x7F before "1" gives \1771.
      append_octal(out, c);
    }
  }
}

std::string bytes_written_by(std::string_view source) {
  const Bytes bytes = bytes_of(source);
  std::string read;
  for (const unsigned char* p = bytes.data(); p != bytes.data() + bytes.size();) {
    const CharRead one = read_char(p, bytes.data() + bytes.size());
    read += static_cast<char>(one.value);
    p = one.next;
  }
  return read;
}

}  // namespace tarnkey
