#include "parser/warnings.h"

#include <cstring>
#include <string>

#include "parser/cursor.h"
#include "parser/diagnostics.h"
#include "parser/escape.h"
#include "vocabulary/message_text.h"

namespace tarnkey {

namespace {

// What a control line does: "selects the command section", or in the
// infinitive "select the command section".
std::string effect_of(const ControlWord& control, SectionId current, bool infinitive) {
  std::string effect(control.verb);
  if (!infinitive) effect += 's';
  effect += ' ';
  effect += fill(control.object, {names_of(current).name});
  return effect;
}

// The word that starts at `from`: up to a blank or the end.
Bytes word_at(const unsigned char* from, const unsigned char* end) {
  Cursor cursor({from, end});
  cursor.skip_to_blank();
  return {from, cursor.pos};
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
      report_detailed(state, Message::caret_question, {start, cursor.pos}, {});
    else if (start[0] == '\\' && start[1] == 'b')
      report_detailed(state, Message::backslash_b, {start, cursor.pos}, {});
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
  const std::string_view field =
      field_name(entry.key_field == Field::key ? Field::extra_text : Field::value);
  if (blanks == 1)
    report_detailed(state, Message::stored_blank, {content_end, cursor.end}, {field});
  else
    report_detailed(state, Message::stored_blanks, {content_end, cursor.end},
                    {field, number_text(blanks)});
}

void check_duplicate_key(ParserState& state, const EntryShape& entry) {
  DetailedReport& detail = *state.detail;
  std::string key = compiled_key(state);
  for (const DetailedReport::BoundKey& bound : detail.keys) {
    if (bound.section != state.current || bound.key != key) continue;
    report_detailed(state, Message::duplicate_key, entry.key,
                    {quoted(entry.key), number_text(bound.line)});
    return;
  }
  detail.keys.push_back({state.current, std::move(key), state.line_number});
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
  report_detailed(
      state, Message::inexact_control_line, word_at(line.data(), line.data() + line.size()),
      {quoted(line), control.word, effect_of(control, state.current, false), control.word});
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
    const Message id = indented      ? Message::indented_control_word
                       : blank_after ? Message::blank_after_hash
                                     : Message::control_word_in_other_case;
    const Bytes item{hash, word.data() + word.size()};
    report_detailed(state, id, item,
                    {quoted(item), control.word, effect_of(control, state.current, true)});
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
  report_detailed(state, Message::carriage_returns_only, {cr, cr + 1}, {});
}

}  // namespace tarnkey
