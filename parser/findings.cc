#include "parser/findings.h"

#include <algorithm>

#include "parser/cursor.h"
#include "parser/escape.h"
#include "vocabulary/constants.h"
#include "vocabulary/control_words.h"
#include "vocabulary/sections.h"

namespace tarnkey {

std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        current[j] = std::min(current[j], before[j - 2] + 1);
    }
    before.swap(previous);
    previous.swap(current);
  }
  return previous[b.size()];
}

namespace {

// The nearest one or two names of `list`, if any is near enough to be what
// the user meant.
std::vector<std::string_view> nearest_names(std::span<const ActionName> list,
                                            std::string_view word) {
  const std::string lower = lower_case(word);
  const std::size_t limit = std::max<std::size_t>(1, word.size() / 3);
  std::size_t best = limit;
  std::vector<std::string_view> names;
  for (const ActionName& row : list) {
    const std::size_t distance = edit_distance(lower, row.name);
    if (distance > limit) continue;
    if (distance < best) {
      best = distance;
      names.clear();
    }
    if (distance == best && names.size() < 2) names.push_back(row.name);
  }
  return names;
}

// The names of `list` that the user most likely meant by `word`: the
// nearest one or two, if any is near enough; else the one or two that
// begin with it ("kill" for "kill-line").
std::vector<std::string_view> meant_names(std::span<const ActionName> list, std::string_view word) {
  std::vector<std::string_view> names = nearest_names(list, word);
  if (!names.empty()) return names;
  const std::string lower = lower_case(word);
  for (const ActionName& row : list)
    if (row.name.starts_with(lower)) names.push_back(row.name);
  if (names.size() > 2) names.clear();
  return names;
}

std::size_t offset_in_line(const LineAt& at, const unsigned char* p) {
  return static_cast<std::size_t>(p - at.text.data());
}

// The fix that moves the line being read into the section `wanted`, where
// its message says it belongs: the line between the control line of that
// section and one of the current section, so that the lines after it stay
// where they are. None where the entry might not fit in that section.
std::vector<Fix> into_section(const ParserState& state, SectionId wanted) {
  // An entry takes at most its line's bytes and three more.
  if (state.section(wanted).size() + state.line.size() + 3 > SECTION_CAPACITY) return {};
  std::string moved(section_of(wanted).control_word);
  moved += '\n';
  moved += text_of(state.line);
  moved += '\n';
  moved += section_of(state.current).control_word;
  return {Fix{0, state.line.size(), std::move(moved)}};
}

}  // namespace

Value Value::quote(Bytes bytes, std::string_view before, std::string_view after) {
  Value value{Kind::quoted, {}, 0, {}, {}};
  if (!before.empty()) value.pieces.push_back({false, std::string(before)});
  value.pieces.push_back({true, std::string(text_of(bytes))});
  if (!after.empty()) value.pieces.push_back({false, std::string(after)});
  return value;
}

std::string lower_case(std::string_view word) {
  std::string lower(word);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

Value Value::choice_of(std::initializer_list<std::string_view> choices) {
  Value value{Kind::choices, {}, 0, {}, {}};
  for (const std::string_view choice : choices)
    value.pieces.push_back({false, std::string(choice)});
  return value;
}

Fix replacing(const LineAt& at, Bytes item, std::string_view text) {
  const std::size_t begin = offset_in_line(at, item.data());
  return {begin, begin + item.size(), std::string(text)};
}

void emit(ParserState& state, const LineAt& at, Message id, Bytes item, std::vector<Value> values,
          std::vector<Fix> fixes, const Place* related, std::int64_t plain_repeats) {
  if (state.section(state.current).full() && id != Message::section_full) return;
  Diagnostic diagnostic;
  diagnostic.id = id;
  diagnostic.line = at.number;
  diagnostic.begin = offset_in_line(at, item.data());
  diagnostic.end = diagnostic.begin + item.size();
  diagnostic.values = std::move(values);
  diagnostic.fixes = std::move(fixes);
  diagnostic.plain_repeats = plain_repeats;
  if (related != nullptr) diagnostic.related = *related;
  if (diagnostic.severity() == Severity::error) ++state.error_count;
  state.sink->receive(diagnostic, at.text);
}

void flag_long_key(ParserState& state, Bytes key, int bytes) {
  // The characters that the bytes make, where they are UTF-8: each byte
  // but those that continue a character.
  int characters = 0;
  for (const unsigned char* p = key.data(); p != key.data() + key.size();) {
    const auto [value, next] = read_char(p, key.data() + key.size());
    characters += (value & 0xC0) != 0x80;
    p = next;
  }
  // The plain form says "command too long" once for each character past
  // the limit, as the compiler always has: each was dropped with a
  // message and a count of its own, and scripts count them.
  const std::int64_t repeats = bytes - MAX_KEY_CHARS;
  if (characters == bytes)
    return flag_repeated<Message::long_key>(state, key, repeats, Value::count(bytes),
                                            Value::count(MAX_KEY_CHARS));
  flag_repeated<Message::long_key_of_characters>(state, key, repeats, Value::count(bytes),
                                                 Value::count(characters),
                                                 Value::count(MAX_KEY_CHARS));
}

void flag_missing_action(ParserState& state, Bytes key, const unsigned char* end) {
  // NAME=value before any "#env" line reads as a key without an action.
  if (const auto equals = text_of(key).find('='); equals != 0 && equals != std::string_view::npos)
    return flag<Message::missing_action_variable_line>(
        state, key, into_section(state, SectionId::variable), Value::quote(key),
        Value::words(section_of(SectionId::variable).control_word));
  flag<Message::missing_action>(
      state, {end, end}, {}, Value::quote(key),
      Value::quote(key, {}, state.current == SectionId::line_edit ? " left" : " quit"));
}

void flag_unknown_action(ParserState& state, Bytes word, Bytes rest) {
  const SectionId current = state.current;
  const SectionId other = current == SectionId::command ? SectionId::line_edit : SectionId::command;
  const std::string_view name = text_of(word);

  if (find_action_code(section_of(other).actions, name))
    return flag<Message::unknown_action_of_other_section>(
        state, word, into_section(state, other), Value::quote(word), Value::of_section(current),
        Value::quote(word), Value::of_section(other), Value::words(section_of(other).control_word));
  // Another program's name for one of ours, else a name near one of ours.
  std::vector<std::string_view> names;
  const std::string lower = lower_case(name);
  for (const OtherActionName& alias : section_of(current).other_names)
    if (alias.name == lower) names.push_back(alias.ours);
  if (names.empty()) names = meant_names(section_of(current).actions, name);
  if (!names.empty()) {
    const Value meant =
        names.size() > 1 ? Value::choice_of({names[0], names[1]}) : Value::choice_of({names[0]});
    std::vector<Fix> fixes;
    for (std::string_view meant_name : names) fixes.push_back(replacing(state, word, meant_name));
    if (lower_case(name) == names[0])
      return flag<Message::unknown_action_in_upper_case>(
          state, word, std::move(fixes), Value::quote(word), Value::of_section(current), meant);
    return flag<Message::unknown_action_misspelt>(state, word, std::move(fixes), Value::quote(word),
                                                  Value::of_section(current), meant);
  }
  // What follows the word: if it starts with an action, the word was most
  // likely the end of a key that holds a blank.
  Cursor after(rest);
  after.skip_to_blank();
  const std::string_view next = text_of({rest.data(), after.pos});
  if (!next.empty() && find_action_code(section_of(current).actions, next)) {
    // The blanks before the word, each written as "\ ".
    const unsigned char* blanks = word.data();
    while (blanks != state.line.data() && is_blank(blanks[-1])) --blanks;
    std::string escaped;
    append_escaped(escaped, {blanks, word.data()}, Field::key);
    return flag<Message::unknown_action_blank_in_key>(
        state, word, {replacing(state, {blanks, word.data()}, escaped)}, Value::quote(word),
        Value::of_section(current), Value::quote(bytes_of(next)));
  }
  flag<Message::unknown_action_unlisted>(state, word, {}, Value::quote(word),
                                         Value::of_section(current));
}

void flag_missing_equals(ParserState& state, Bytes name, Bytes found) {
  // "=x": the "=" became the name's first character.
  if (name[0] == '=') {
    Cursor value({name.data() + 1, found.data() + found.size()});
    value.skip_blanks();
    return flag<Message::name_left_out>(state, name, {}, Value::quote(name),
                                        Value::quote({value.pos, value.end}, "NAME="));
  }
  if (found.empty())
    return flag<Message::missing_equals_at_end>(state, {found.data(), 0}, {}, Value::quote(name),
                                                Value::quote(name, {}, "=value"));
  // "export NAME=value" and "set NAME=value", as shells write them, and
  // "setenv NAME value": the line is NAME=value.
  const std::string_view shell_word = text_of(name);
  const bool assigns = text_of(found).find('=') != std::string_view::npos;
  if ((shell_word == "export" || shell_word == "set") && assigns)
    return flag<Message::missing_equals_after_export>(
        state, name, {replacing(state, {name.data(), found.data()}, "")}, Value::quote(name),
        Value::words(shell_word), Value::quote(found));
  Cursor after(found);
  after.skip_to_blank();
  const unsigned char* const word_end = after.pos;
  after.skip_blanks();
  if ((shell_word == "setenv" || shell_word == "set") && !assigns && !after.at_end() &&
      word_end != found.data()) {
    std::string written(text_of({found.data(), word_end}));
    written += '=';
    Value line = Value::quote({found.data(), word_end}, {}, "=");
    line.pieces.push_back({true, std::string(text_of({after.pos, after.end}))});
    return flag<Message::missing_equals_after_export>(
        state, name, {replacing(state, {name.data(), after.pos}, written)}, Value::quote(name),
        Value::words(shell_word), std::move(line));
  }
  // "NAME: value", as a file of settings may write it.
  if (name.size() > 1 && name.back() == ':' && !assigns) {
    const Bytes bare = name.first(name.size() - 1);
    Value example = Value::quote(bare, {}, "=");
    example.pieces.push_back({true, std::string(text_of(found))});
    return flag<Message::missing_equals_before>(
        state, found, {replacing(state, {bare.data() + bare.size(), found.data()}, "=")},
        Value::quote(name), Value::quote(found), std::move(example));
  }
  // "long name = x": a word and then "=", which a blank in the name explains.
  if (!after.at_end() && after.peek() == '=' && word_end != found.data()) {
    const unsigned char* const blanks = name.data() + name.size();
    std::string escaped;
    append_escaped(escaped, {blanks, found.data()}, Field::name);
    Value example = Value::quote(name, {}, escaped);
    example.pieces.push_back({true, std::string(text_of(found))});
    return flag<Message::missing_equals_blank_in_name>(
        state, found, {replacing(state, {blanks, found.data()}, escaped)}, Value::quote(name),
        Value::quote({found.data(), word_end}), std::move(example));
  }
  Value example = Value::quote(name, {}, "=");
  example.pieces.push_back({true, std::string(text_of(found))});
  // The example is the fix: "EDITOR vim" is "EDITOR=vim". Not where what
  // follows holds an "=" of its own ("set EDITOR=vim"), which it would
  // make part of the value.
  std::vector<Fix> fixes;
  if (text_of(found).find('=') == std::string_view::npos)
    fixes.push_back(replacing(state, {name.data() + name.size(), found.data()}, "="));
  flag<Message::missing_equals_before>(state, found, std::move(fixes), Value::quote(name),
                                       Value::quote(found), std::move(example));
}

void flag_null_character(ParserState& state, Bytes written, Field field, bool whole) {
  std::vector<Fix> remove;
  if (!whole) remove.push_back(replacing(state, written, ""));
  if (written.size() == 1 && written[0] == 0)
    return flag<Message::raw_null>(state, written, std::move(remove),
                                   Value::words(field_name(field)));
  flag<Message::escaped_null>(state, written, std::move(remove),
                              Value::words(written[0] == '^' ? "caret form" : "escape"),
                              Value::quote(written), Value::words(field_name(field)));
}

Flow flag_section_full(ParserState& state, std::size_t fill_before) {
  const SectionId id = state.current;
  const SectionTable& section = state.section(id);
  Cursor start(state.line);
  start.skip_blanks();
  flag<Message::section_full>(state, {start.pos, start.end}, {}, Value::of_section(id),
                              Value::count(static_cast<std::int64_t>(SECTION_CAPACITY)),
                              Value::count(static_cast<std::int64_t>(fill_before)),
                              Value::count(static_cast<std::int64_t>(section.size() - fill_before)),
                              Value::words(section_of(id).entries));
  return Flow::section_full;
}

}  // namespace tarnkey
