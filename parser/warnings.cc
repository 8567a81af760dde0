#include "parser/warnings.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "parser/cursor.h"
#include "parser/entry_shape.h"
#include "parser/escape.h"
#include "parser/findings.h"
#include "parser/warning_memory.h"
#include "vocabulary/formatting.h"
#include "vocabulary/key_notation.h"
#include "vocabulary/terminal_keys.h"
#include "vocabulary/text_display.h"

namespace tarnkey {

namespace {

// The word that starts at `from`: up to a blank or the end.
Bytes word_at(const unsigned char* from, const unsigned char* end) {
  Cursor cursor({from, end});
  cursor.skip_to_blank();
  return {from, cursor.pos};
}

// What `control` does, as a finding's value.
Value effect_value(const ParserState& state, const ControlWord& control, bool infinitive) {
  return Value::effect_of(row_of(control), state.current, infinitive);
}

// The value of the hexadecimal digits at `p`, at most `most` of them; sets
// `digits` to how many there were.
std::uint32_t hex_value(const unsigned char* p, const unsigned char* end, int most, int& digits) {
  std::uint32_t value = 0;
  for (digits = 0; digits < most && p != end; ++digits, ++p) {
    const unsigned char c = *p;
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) break;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

// The UTF-8 bytes of `code`, a character's number, in the source's octal
// escapes; empty for a number that is no character.
std::string utf8_in_octal(std::uint32_t code) {
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0) return {};
  unsigned char bytes[4];
  int size;
  if (code < 0x80) {
    bytes[0] = static_cast<unsigned char>(code);
    size = 1;
  } else if (code < 0x800) {
    bytes[0] = static_cast<unsigned char>(0xC0 | code >> 6);
    size = 2;
  } else if (code < 0x10000) {
    bytes[0] = static_cast<unsigned char>(0xE0 | code >> 12);
    size = 3;
  } else {
    bytes[0] = static_cast<unsigned char>(0xF0 | code >> 18);
    size = 4;
  }
  for (int i = 1; i < size; ++i)
    bytes[i] = static_cast<unsigned char>(0x80 | ((code >> (6 * (size - 1 - i))) & 0x3F));
  std::string octal = "'";
  for (int i = 0; i < size; ++i) append_octal(octal, bytes[i]);
  return octal + "'";
}

// "U+00E9": a character's number as the Unicode standard writes it.
std::string code_point_text(std::uint32_t code) {
  std::string text = "U+";
  for (int shift = code > 0xFFFFF ? 20 : code > 0xFFFF ? 16 : 12; shift >= 0; shift -= 4)
    text += "0123456789ABCDEF"[(code >> shift) & 15];
  return text;
}

// Whether a backslash before `c` makes no escape, although it looks like
// one: a letter or a digit that the escape reader gives back as it is.
bool is_no_escape(unsigned char c) {
  const bool letter_or_digit =
      (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  const unsigned char escape[] = {'\\', c};
  return letter_or_digit && read_escape(escape, escape + 2).value == c;
}

// A backslash before a letter or digit that no escape begins with gives
// that character, as "\x1b" gives "x1b": said, with what to write instead.
void check_no_escape(ParserState& state, const unsigned char* start, const unsigned char* end) {
  const unsigned char c = start[1];
  const Bytes item{start, start + 2};
  // What hex digits after "\x", "\u" or "\U" seem to mean.
  int digits = 0;
  const int most = c == 'x' ? 2 : c == 'u' ? 4 : c == 'U' ? 8 : 0;
  const std::uint32_t value = hex_value(start + 2, end, most, digits);
  const Bytes written{start, start + 2 + digits};  // with the digits, which a fix replaces
  // The byte 0x00 ends the key file's texts, so no form of it would do.
  if (digits > 0 && value == 0)
    return flag<Message::no_escape_of_null>(state, item, {}, Value::quote(item),
                                            Value::quote(item.subspan(1)));
  if (digits > 0 && c == 'x') {
    std::string octal;
    append_octal(octal, static_cast<unsigned char>(value));
    if (value == 27)
      return flag<Message::no_escape_of_a_byte>(
          state, item, {replacing(state, written, "\\e"), replacing(state, written, octal)},
          Value::quote(item), Value::quote(item.subspan(1)), Value::words("ESC"),
          Value::choice_of({"\\e", octal}));
    std::string byte = "0x";
    append_hex(byte, static_cast<unsigned char>(value));
    return flag<Message::no_escape_of_a_byte>(state, item, {replacing(state, written, octal)},
                                              Value::quote(item), Value::quote(item.subspan(1)),
                                              Value::words(byte), Value::choice_of({octal}));
  }
  if (const std::string octal = utf8_in_octal(value); digits > 0 && !octal.empty()) {
    const std::string character = code_point_text(value);
    return flag<Message::no_escape_of_a_character>(
        state, item, {replacing(state, written, octal.substr(1, octal.size() - 2))},
        Value::quote(item), Value::quote(item.subspan(1)), Value::words(character),
        Value::words(octal));
  }
  if (c == 'E')  // ESC as other programs write it
    return flag<Message::no_escape_of_capital_e>(state, item, {replacing(state, item, "\\e")},
                                                 Value::quote(item), Value::quote(item.subspan(1)));
  flag<Message::no_escape>(state, item, {replacing(state, item, text_of(item.subspan(1)))},
                           Value::quote(item), Value::quote(item.subspan(1)),
                           Value::quote(item.subspan(1)));
}

// An octal escape of one or two digits with hexadecimal letters after it,
// as "\1b" for ESC: the letters are characters of their own.
void check_octal_before_letters(ParserState& state, Bytes escape, const unsigned char* end) {
  const unsigned char* letters = escape.data() + escape.size();
  const unsigned char* p = letters;
  while (p != end && ((*p >= 'a' && *p <= 'f') || (*p >= 'A' && *p <= 'F'))) ++p;
  if (p == letters) return;
  // What the digits and letters would be as one hexadecimal number.
  int digits = 0;
  const std::uint32_t value = hex_value(escape.data() + 1, p, 2, digits);
  std::vector<Fix> fixes;
  if (digits == static_cast<int>(p - escape.data() - 1)) {
    std::string octal;
    append_octal(octal, static_cast<unsigned char>(value));
    if (value == 27) fixes.push_back(replacing(state, {escape.data(), p}, "\\e"));
    if (value != 0) fixes.push_back(replacing(state, {escape.data(), p}, octal));
  }
  const CharRead read = read_escape(escape.data(), letters);
  if (read.value == 0) return;  // a null character, an error of its own
  std::string byte = "0x";
  append_hex(byte, read.value);
  flag<Message::misleading_octal>(state, escape, std::move(fixes), Value::quote(escape),
                                  Value::words(byte), Value::quote({letters, p}));
}

// The escapes of a field that give other characters than they seem to.
void check_escapes(ParserState& state, Bytes field) {
  Cursor cursor(field);
  while (!cursor.at_end()) {
    const unsigned char* start = cursor.pos;
    read_escaped_char(cursor);
    const auto length = cursor.pos - start;
    if (start[0] == '\\' && (length == 2 || length == 3) && start[1] >= '0' && start[1] <= '7')
      check_octal_before_letters(state, {start, cursor.pos}, cursor.end);
    if (length != 2) continue;
    const unsigned char c = start[1];
    const Bytes item{start, cursor.pos};
    if (start[0] == '^' && c == '?')
      flag<Message::caret_question>(state, item, {replacing(state, item, "\\177")});
    else if (start[0] == '\\' && c == 'b')
      flag<Message::backslash_b>(state, item,
                                 {replacing(state, item, "^H"), replacing(state, item, "\\010")});
    else if (start[0] == '\\' && is_no_escape(c))
      check_no_escape(state, start, cursor.end);
  }
}

void check_stored_blanks(ParserState& state, const EntryShape& entry) {
  // Where the last character that is not a plain blank ends; an escaped
  // blank is meant.
  Cursor cursor(entry.places.text);
  const unsigned char* content_end = cursor.pos;
  while (!cursor.at_end()) {
    const unsigned char* start = cursor.pos;
    read_escaped_char(cursor);
    if (cursor.pos - start != 1 || !is_blank(*start)) content_end = cursor.pos;
  }
  const auto blanks = cursor.end - content_end;
  if (blanks == 0) return;
  const std::string_view field =
      field_name(entry.key_field == Field::key ? Field::extra_text : Field::value);
  const Bytes item{content_end, cursor.end};
  // Kept as they are: a space as "\ ", a tab as "\t".
  std::string escaped;
  append_escaped(escaped, item, Field::key);
  std::vector<Fix> fixes{replacing(state, item, ""), replacing(state, item, escaped)};
  if (blanks == 1)
    flag<Message::stored_blank>(state, item, std::move(fixes), Value::words(field));
  else
    flag<Message::stored_blanks>(state, item, std::move(fixes), Value::words(field),
                                 Value::count(blanks));
}

void check_duplicate_key(ParserState& state, const EntryShape& entry) {
  std::string key(text_of(compiled_key(state, entry)));
  std::vector<WarningMemory::BoundKey>& keys = state.warning_memory->keys;
  for (const WarningMemory::BoundKey& bound : keys) {
    if (bound.section != state.current || bound.key != key) continue;
    // A line with an error of its own has enough to say.
    if (entry.erroneous) return;
    static_assert(takes_values<Message::duplicate_key>(2));
    // The fix removes this binding, which never takes effect.
    emit(state, state.current_line(), Message::duplicate_key, entry.places.key,
         {Value::quote(bytes_of(key)), Value::count(bound.written.line)},
         {Fix{0, state.line.size(), {}}}, &bound.written);
    return;
  }
  const auto begin = static_cast<std::size_t>(entry.places.key.data() - state.line.data());
  keys.push_back(
      {state.current, std::move(key), {state.line_number, begin, begin + entry.places.key.size()}});
}

// Characters that a terminal does not show, in a key or a name.
// Characters that a terminal does not show, or shows as a plain blank, in
// `field` (a key, a name, or a text) of an entry; `no_action` where a
// binding's key runs to the end of its line.
void check_invisible(ParserState& state, Bytes field, Field which, bool no_action) {
  const unsigned char* const end = field.data() + field.size();
  const bool is_text = which == Field::extra_text || which == Field::value;
  for (const unsigned char* p = field.data(); p != end;) {
    const std::size_t length = utf8_length(p, end);
    if (length == 0) {
      ++p;
      continue;
    }
    const std::uint32_t code = utf8_code_point(p, length);
    if (const std::string_view name = invisible_character_name(code); !name.empty()) {
      const std::string character = code_point_text(code);
      const Bytes item{p, p + length};
      // A no-break space inside a text, or inside a key that runs to the
      // end of its line for want of a blank before its action, was most
      // likely meant as a blank; any other is removed. No fix leaves a key
      // or name empty.
      const bool inside = p != field.data() && p + length != end;
      std::vector<Fix> fixes;
      if (code == 0xA0 && inside && (is_text || (which == Field::key && no_action)))
        fixes.push_back(replacing(state, item, " "));
      else if (is_text || length != field.size())
        fixes.push_back(replacing(state, item, ""));
      flag<Message::invisible_character>(state, item, std::move(fixes),
                                         Value::words(field_name(which)), Value::words(name),
                                         Value::words(character));
    }
    p += length;
  }
}

// A key written as other programs write keys ("<Up>", "<C-x>", "C-M-v",
// "Ctrl+F", "\M-v"), or in quotes ("\"\\e[A\""). True where it is one,
// whose escapes then say nothing more: "\C" in "\C-f" is no mistake of
// its own.
bool check_other_notation(ParserState& state, const EntryShape& entry) {
  const Bytes key = entry.places.key;
  const std::string_view written = text_of(key);
  if (written.size() >= 3 && (written.front() == '"' || written.front() == '\'') &&
      written.back() == written.front()) {
    const Bytes inner = key.subspan(1, key.size() - 2);
    flag<Message::quoted_key>(state, key, {replacing(state, key, text_of(inner))},
                              Value::quote(key), Value::quote(inner));
    return true;
  }
  const std::optional<OtherNotation> other = read_other_notation(written);
  if (!other) return false;
  flag<Message::other_notation>(state, key, {replacing(state, key, other->source)},
                                Value::quote(key), Value::words(other->meaning),
                                Value::quote(bytes_of(other->source)));
  return true;
}

// A "#" that ends an extra text or a value where it does not read as the
// start of a comment: right after a character of the text ("COLOR=#ff0000",
// "a#b"), or before a word where it takes away the whole text of an action
// that types its text in or of a variable ("forw-search #include"), or
// where the text left ends in blanks ("PROMPT=file #%f"). A comment in the
// usual form, "j forw-line  # move down", is one.
void check_comment_in_text(ParserState& state, const EntryShape& entry) {
  const bool binding = entry.key_field == Field::key;
  if (binding ? entry.places.action.empty() : entry.places.text.data() == nullptr) return;
  const unsigned char* const hash = entry.end;
  const unsigned char* const line_end = state.line.data() + state.line.size();
  if (hash == line_end || *hash != '#') return;
  const Bytes text = entry.places.text;
  // A CR before it ends a line to the eye, in a source of CRs alone, which
  // has a warning of its own.
  const bool glued = !is_blank(hash[-1]) && hash[-1] != '\r';
  const bool word_after = hash + 1 != line_end && !is_blank(hash[1]);
  bool takes_text = !binding;
  for (const std::string_view name : ACTIONS_THAT_TAKE_TEXT)
    takes_text = takes_text || text_of(entry.places.action) == name;
  const bool cut = glued || (word_after && (text.empty() ? takes_text : is_blank(text.back())));
  if (!cut) return;
  // The fix keeps the rest of the line, unless a null character in it
  // would make it an error.
  std::vector<Fix> fixes;
  bool null = false;
  for (const unsigned char* p = hash + 1; p != line_end;) {
    const CharRead read = read_char(p, line_end);
    null = null || read.value == 0;
    p = read.next;
  }
  if (!null) fixes.push_back(replacing(state, {hash, hash + 1}, "\\#"));
  const Value field = Value::words(field_name(binding ? Field::extra_text : Field::value));
  flag<Message::comment_in_text>(state, {hash, hash + 1}, std::move(fixes), field, field);
}

// A value in quotes, as a shell's assignment writes it: the quotes stay.
void check_quoted_value(ParserState& state, const EntryShape& entry) {
  const Bytes value = entry.places.text;
  if (value.size() < 2 || (value[0] != '"' && value[0] != '\'') || value.back() != value[0]) return;
  const std::string quote(1, static_cast<char>(value[0]));
  flag<Message::quoted_value>(
      state, value, {replacing(state, value, text_of(value.subspan(1, value.size() - 2)))},
      Value::words(quote + "..." + quote));
}

}  // namespace

void check_control_line(ParserState& state, Bytes line, const ControlWord& control) {
  Cursor rest(line);
  if (line.size() >= control.word.size() &&
      text_of(line.first(control.word.size())) == control.word) {
    rest.pos += control.word.size();
    rest.skip_blanks();
    if (rest.at_end() || rest.peek() == '#') return;
  }
  flag<Message::inexact_control_line>(
      state, word_at(line.data(), line.data() + line.size()),
      {replacing(state, line, control.word)}, Value::quote(line), Value::words(control.word),
      effect_value(state, control, false), Value::words(control.word));
}

void check_comment_line(ParserState& state, Bytes line) {
  // A first word that starts a control word but is too short to select it
  // ("#comma"); a short one ("#co") is a comment of its own.
  const Bytes first = word_at(line.data(), line.data() + line.size());
  if (first.size() >= 4) {
    for (const ControlWord& control : CONTROL_WORDS) {
      if (first.size() >= control.prefix().size() || !control.prefix().starts_with(text_of(first)))
        continue;
      return flag<Message::short_control_word>(
          state, first, {replacing(state, first, control.word)}, Value::quote(first),
          Value::words(control.word), Value::words(control.word),
          effect_value(state, control, true));
    }
  }
  // A first word one edit from a control word, as "#comand" or
  // "#lineedit": a slip of the keyboard, not a comment that merely begins
  // with one of its letters.
  if (first.size() >= 3 && first[0] == '#') {
    const std::string lower = lower_case(text_of(first));
    for (const ControlWord& control : CONTROL_WORDS) {
      if (lower[1] != control.word[1] || edit_distance(lower, control.word) != 1) continue;
      return flag<Message::near_miss_control_word>(
          state, first, {replacing(state, first, control.word)}, Value::quote(first),
          Value::words(control.word), Value::words(control.word),
          effect_value(state, control, true));
    }
  }
  Cursor cursor(line);
  cursor.skip_blanks();
  if (cursor.at_end() || cursor.peek() != '#') return;
  const unsigned char* const hash = cursor.pos;
  const bool indented = hash != line.data();
  ++cursor.pos;
  const bool blank_after = !cursor.at_end() && is_blank(cursor.peek());
  cursor.skip_blanks();
  const Bytes word = word_at(cursor.pos, cursor.end);
  cursor.pos += word.size();
  cursor.skip_blanks();
  if (!cursor.at_end() || word.empty()) return;  // a comment of more words is prose

  const std::string lower = lower_case(text_of(word));
  for (const ControlWord& control : CONTROL_WORDS) {
    if (control.word.substr(1) != lower) continue;
    const Bytes item{hash, word.data() + word.size()};
    // The fix writes the word alone, in the first column.
    std::vector<Fix> fixes{
        replacing(state, {line.data(), item.data() + item.size()}, control.word)};
    const Value effect = effect_value(state, control, true);
    if (indented)
      return flag<Message::indented_control_word>(state, item, std::move(fixes), Value::quote(item),
                                                  Value::words(control.word), effect);
    if (blank_after)
      return flag<Message::blank_after_hash>(state, item, std::move(fixes), Value::quote(item),
                                             Value::words(control.word), effect);
    return flag<Message::control_word_in_other_case>(
        state, item, std::move(fixes), Value::quote(item), Value::words(control.word), effect);
  }
}

void check_entry(ParserState& state, const EntryShape& entry) {
  const bool binding = entry.key_field == Field::key;
  if (!binding || !check_other_notation(state, entry)) check_escapes(state, entry.places.key);
  check_escapes(state, entry.places.text);
  const bool no_action = entry.places.action.empty();
  check_invisible(state, entry.places.key, entry.key_field, no_action);
  check_invisible(state, entry.places.text, binding ? Field::extra_text : Field::value, no_action);
  if (binding) {
    if (const std::int64_t stop =
            state.warning_memory->stop_lines[static_cast<std::size_t>(state.current)])
      flag<Message::after_stop>(state, entry.places.key, {}, Value::count(stop),
                                Value::of_section(state.current));
  } else {
    check_quoted_value(state, entry);
  }
  if (!entry.places.text.empty()) check_stored_blanks(state, entry);
  check_comment_in_text(state, entry);
  if (entry.bound) check_duplicate_key(state, entry);
}

void note_stop_entry(ParserState& state) {
  std::int64_t& stop = state.warning_memory->stop_lines[static_cast<std::size_t>(state.current)];
  if (stop == 0) stop = state.line_number;
}

void flag_converted_source(ParserState& state) {
  flag_at<Message::converted_source>(state, {1, {}}, {}, {});
}

void check_source_start(ParserState& state, Bytes text) {
  const auto* newline =
      static_cast<const unsigned char*>(std::memchr(text.data(), '\n', text.size()));
  // Said of line 1, which may not have been counted yet.
  const LineAt first{1, {text.data(), newline != nullptr ? newline : text.data() + text.size()}};
  const Bytes line = first.text;
  if (line.size() >= 3 && line[0] == 0xEF && line[1] == 0xBB && line[2] == 0xBF)
    return flag_at<Message::byte_order_mark>(state, first, line.first(3),
                                             {replacing(first, line.first(3), "")});
  // A null byte beside each of the first characters, or the byte-order
  // mark of UTF-16.
  const auto ascii = [](unsigned char c) { return c >= 0x20 && c < 0x7F; };
  const bool utf16 =
      line.size() >= 2 &&
      ((line[0] == 0xFF && line[1] == 0xFE) || (line[0] == 0xFE && line[1] == 0xFF) ||
       (line.size() >= 4 && ((ascii(line[0]) && line[1] == 0 && ascii(line[2]) && line[3] == 0) ||
                             (line[0] == 0 && ascii(line[1]) && line[2] == 0 && ascii(line[3])))));
  if (utf16) flag_at<Message::looks_like_utf16>(state, first, line.first(2), {});
}

void check_line_ends(ParserState& state, Bytes source) {
  const auto* cr =
      static_cast<const unsigned char*>(std::memchr(source.data(), '\r', source.size()));
  if (cr == nullptr) return;
  flag_at<Message::carriage_returns_only>(state, {state.line_number, source}, {cr, cr + 1}, {});
}

}  // namespace tarnkey
