#include "parser/warnings.h"

#include <array>
#include <cstring>
#include <string>

#include "parser/diagnostics.h"
#include "parser/escape.h"

namespace tarnkey {

namespace {

struct ControlWord {
  std::string_view word;    // as it must be written, "#" included
  std::string_view effect;  // what the line does, after "selects" or "adds"
};

constexpr std::array<ControlWord, 4> CONTROL_WORDS{{
    {"#command", "the command section"},
    {"#line-edit", "the line-edit section"},
    {"#env", "the variable section"},
    {"#stop", "a stop entry to the "},
}};

// What a control line does: "selects the command section", or in the
// infinitive "select the command section".
std::string effect_of(const ControlWord& control, SectionId current, bool infinitive) {
  const bool stop = control.word == "#stop";
  std::string effect = stop ? "add" : "select";
  if (!infinitive) effect += 's';
  effect += ' ';
  effect += control.effect;
  if (stop) {
    effect += names_of(current).name;
    effect += " section";
  }
  return effect;
}

const ControlWord& control_word(std::string_view word) {
  for (const ControlWord& control : CONTROL_WORDS)
    if (control.word == word) return control;
  return CONTROL_WORDS[0];
}

// The word that starts at `from`: up to a blank or the end.
Bytes word_at(const unsigned char* from, const unsigned char* end) {
  Cursor cursor({from, end});
  cursor.skip_to_blank();
  return {from, cursor.pos};
}

void warn(ParserState& state, Bytes item, const std::string& text) {
  report_detailed(state, Severity::warning, item, text);
}

// The key's bytes as the entry holds them: from where the line's entry
// starts in the section up to the 0x00 that ends the key.
std::string compiled_key(const ParserState& state) {
  const auto bytes = state.section(state.current).bytes().subspan(state.detail->fill_before);
  const auto* end = static_cast<const unsigned char*>(std::memchr(bytes.data(), 0, bytes.size()));
  return std::string(text_of({bytes.data(), end != nullptr ? end : bytes.data() + bytes.size()}));
}

void check_escapes(ParserState& state, Bytes field) {
  Cursor cursor(field);
  while (!cursor.at_end()) {
    const unsigned char* start = cursor.pos;
    read_escaped_char(cursor);
    if (cursor.pos - start != 2) continue;
    if (start[0] == '^' && start[1] == '?')
      warn(state, {start, cursor.pos},
           "'^?' gives 0x1F, the same as '^_', not DEL (0x7F); write DEL as '\\177'");
    else if (start[0] == '\\' && start[1] == 'b')
      warn(state, {start, cursor.pos},
           "'\\b' gives a carriage return (0x0D), the same as '\\r', not a backspace (0x08); "
           "write a backspace as '^H' or '\\010'");
  }
}

void check_stored_blanks(ParserState& state, const EntryShape& entry) {
  // Where the last character that is not a plain blank ends; an escaped
  // blank is meant.
  Cursor cursor(entry.text);
  const unsigned char* content_end = cursor.pos;
  while (!cursor.at_end()) {
    const unsigned char* start = cursor.pos;
    read_escaped_char(cursor);
    if (cursor.pos - start != 1 || !is_blank(*start)) content_end = cursor.pos;
  }
  const auto blanks = cursor.end - content_end;
  if (blanks == 0) return;
  std::string text =
      entry.key_field == Field::key ? "the extra text ends in " : "the value ends in ";
  if (blanks == 1) {
    text += "a blank, which is stored in the key file; remove it, or write it as '\\ ' to keep it";
  } else {
    append_number(text, blanks);
    text +=
        " blanks, which are stored in the key file; remove them, or write each as '\\ ' to keep "
        "them";
  }
  warn(state, {content_end, cursor.end}, text);
}

void check_duplicate_key(ParserState& state, const EntryShape& entry) {
  DetailedReport& detail = *state.detail;
  std::string key = compiled_key(state);
  for (const DetailedReport::BoundKey& bound : detail.keys) {
    if (bound.section != state.current || bound.key != key) continue;
    std::string text = "the key " + quoted(entry.key) + " is already bound on line ";
    append_number(text, bound.line);
    text += " of this section; only one of the two bindings can take effect";
    warn(state, entry.key, text);
    return;
  }
  detail.keys.push_back({state.current, std::move(key), state.line_number});
}

}  // namespace

void check_control_line(ParserState& state, Bytes line, std::string_view keyword) {
  Cursor rest(line);
  if (line.size() >= keyword.size() && text_of(line.first(keyword.size())) == keyword) {
    rest.pos += keyword.size();
    rest.skip_blanks();
    if (rest.at_end() || rest.peek() == '#') return;
  }
  const ControlWord& control = control_word(keyword);
  warn(state, word_at(line.data(), line.data() + line.size()),
       quoted(line) + " is read as the control line \"" + std::string(keyword) + "\" and " +
           effect_of(control, state.current, false) + "; write \"" + std::string(keyword) +
           "\" alone, or put a blank after the \"#\" to make the line a comment");
}

void check_comment_line(ParserState& state, Bytes line) {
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
    std::string text = quoted({hash, word.data() + word.size()}) + " is only a comment: ";
    if (indented)
      text += "a control line starts in the first column";
    else if (blank_after)
      text += "a control line has no blank after the \"#\"";
    else
      text += "control words are lower-case";
    text += "; write \"" + std::string(control.word) + "\" to " +
            effect_of(control, state.current, true);
    warn(state, {hash, word.data() + word.size()}, text);
    return;
  }
}

void check_entry(ParserState& state, const EntryShape& entry) {
  check_escapes(state, entry.key);
  check_escapes(state, entry.text);
  if (!entry.text.empty()) check_stored_blanks(state, entry);
  if (entry.bound) check_duplicate_key(state, entry);
}

void check_line_ends(ParserState& state, Bytes source) {
  const auto* cr =
      static_cast<const unsigned char*>(std::memchr(source.data(), '\r', source.size()));
  if (cr == nullptr) return;
  state.detail->line = source;
  warn(state, {cr, cr + 1},
       "the source has carriage returns but no line feed, so all of it is read as one line; "
       "convert its line ends to LF or CRLF");
}

}  // namespace tarnkey
