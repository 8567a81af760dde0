#include "parser/diagnostics.h"

#include <algorithm>

#include "parser/cursor.h"
#include "parser/dispatch.h"
#include "vocabulary/control_words.h"
#include "vocabulary/message_text.h"
#include "vocabulary/sections.h"
#include "vocabulary/text_display.h"

namespace tarnkey {

namespace {

// The most bytes of a line that a detailed message echoes, and how many of
// them come before the item, so that a huge line does not flood the
// terminal.
constexpr std::size_t ECHO_BYTES = 160;
constexpr std::size_t ECHO_BEFORE = 60;

// Appends the part of `line` around `item`, shown safely, and under it a
// caret line that marks the item: "^" under its first column and "~" under
// the others. A tab before the item stays a tab in the caret line, so that
// both lines line up on any terminal.
void append_echo(std::string& out, Bytes line, Bytes item) {
  const unsigned char* const line_end = line.data() + line.size();
  const unsigned char* begin = line.data();
  if (static_cast<std::size_t>(item.data() - begin) > ECHO_BEFORE)
    begin = item.data() - ECHO_BEFORE;
  const unsigned char* end =
      static_cast<std::size_t>(line_end - begin) > ECHO_BYTES ? begin + ECHO_BYTES : line_end;
  const unsigned char* const item_end = std::min(item.data() + item.size(), end);

  std::string carets;
  if (begin != line.data()) {
    out += "...";
    carets += "   ";
  }
  for (const unsigned char* p = begin; p < end;) {
    const ShownChar shown = shown_char(p, end);
    append_shown(out, {p, shown.bytes});
    if (p < item.data()) {
      if (*p == '\t')
        carets += '\t';
      else
        carets.append(shown.columns, ' ');
    } else if (p < item_end) {
      carets += p == item.data() ? '^' : '~';
      carets.append(shown.columns - 1, '~');
    }
    p += shown.bytes;
  }
  if (end != line_end) out += "...";
  if (item.empty() || item.data() >= end) carets += '^';  // a point: where something is missing
  out += '\n';
  out += carets;
  out += '\n';
}

// Edit distance between two words, with a swap of two neighbours counting
// as one edit: "quti" is one edit from "quit".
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
std::vector<std::string_view> meant_names(std::span<const ActionName> list,
                                          std::string_view word) {
  std::vector<std::string_view> names = nearest_names(list, word);
  if (!names.empty()) return names;
  const std::string lower = lower_case(word);
  for (const ActionName& row : list)
    if (row.name.starts_with(lower)) names.push_back(row.name);
  if (names.size() > 2) names.clear();
  return names;
}

// `shown`, a quoted text, with `more` added inside its quotes: 'q' and
// " quit" give 'q quit'.
std::string quoted_with(const std::string& shown, std::string_view more) {
  return shown.substr(0, shown.size() - 1) + std::string(more) + "'";
}

}  // namespace

std::string lower_case(std::string_view word) {
  std::string lower(word);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::string quoted(Bytes bytes) {
  constexpr std::size_t QUOTED_BYTES = 60;
  std::string text = "'";
  append_shown(text, bytes.first(std::min(bytes.size(), QUOTED_BYTES)));
  if (bytes.size() > QUOTED_BYTES) text += "...";
  text += '\'';
  return text;
}

void report_plain(ParserState& state, Message id) {
  report_line_error(state, message_row(id).plain);
}

void report_detailed(ParserState& state, Message id, Bytes item,
                     std::initializer_list<std::string_view> values) {
  const MessageRow& row = message_row(id);
  const DetailedReport& detail = *state.detail;
  std::string out(detail.file);
  out += ':';
  append_number(out, state.line_number);
  out += ':';
  append_number(out, item.data() - detail.line.data() + 1);
  out += row.severity == Severity::error ? ": error: " : ": warning: ";
  out += fill(row.detailed, values);
  out += '\n';
  append_echo(out, detail.line, item);
  state.sink->write(out);
  if (row.severity == Severity::error)
    ++state.error_count;
  else
    ++state.detail->warnings;
}

void report_long_key(ParserState& state, Bytes key, int characters) {
  if (state.detail == nullptr) {
    for (int extra = MAX_KEY_CHARS; extra < characters; ++extra)
      report_plain(state, Message::long_key);
    return;
  }
  report_detailed(state, Message::long_key, key,
                  {number_text(characters), number_text(MAX_KEY_CHARS)});
}

void report_missing_action(ParserState& state, Bytes key, const unsigned char* end) {
  if (state.detail == nullptr) return report_plain(state, Message::missing_action);
  const std::string shown_key = quoted(key);
  // NAME=value before any "#env" line reads as a key without an action.
  if (const auto equals = text_of(key).find('='); equals != 0 && equals != std::string_view::npos)
    return report_detailed(state, Message::missing_action_variable_line, key,
                           {shown_key, control_word_of(SectionId::variable).word});
  const std::string example =
      quoted_with(shown_key, state.current == SectionId::line_edit ? " left" : " quit");
  report_detailed(state, Message::missing_action, {end, end}, {shown_key, example});
}

void report_unknown_action(ParserState& state, Bytes word, Bytes rest) {
  if (state.detail == nullptr) return report_plain(state, Message::unknown_action_unlisted);
  const SectionId current = state.current;
  const SectionId other = current == SectionId::command ? SectionId::line_edit : SectionId::command;
  const std::string_view name = text_of(word);
  const std::string shown = quoted(word);
  const std::string_view section = names_of(current).name;

  if (find_action_code(section_actions(other), name))
    return report_detailed(
        state, Message::unknown_action_of_other_section, word,
        {shown, section, shown, names_of(other).name, control_word_of(other).word});
  if (const auto names = meant_names(section_actions(current), name); !names.empty()) {
    std::string meant = "'" + std::string(names[0]) + "'";
    if (names.size() > 1) meant += " or '" + std::string(names[1]) + "'";
    const Message id = lower_case(name) == names[0] ? Message::unknown_action_in_upper_case
                                                    : Message::unknown_action_misspelt;
    return report_detailed(state, id, word, {shown, section, meant});
  }
  // What follows the word: if it starts with an action, the word was most
  // likely the end of a key that holds a blank.
  Cursor after(rest);
  after.skip_to_blank();
  const std::string_view next = text_of({rest.data(), after.pos});
  if (!next.empty() && find_action_code(section_actions(current), next))
    return report_detailed(state, Message::unknown_action_blank_in_key, word,
                           {shown, section, quoted(bytes_of(next))});
  report_detailed(state, Message::unknown_action_unlisted, word, {shown, section});
}

void report_missing_equals(ParserState& state, Bytes name, Bytes found) {
  if (state.detail == nullptr) return report_plain(state, Message::missing_equals_at_end);
  const std::string shown_name = quoted(name);
  // "=x": the "=" became the name's first character.
  if (name[0] == '=') {
    Cursor value({name.data() + 1, found.data() + found.size()});
    value.skip_blanks();
    return report_detailed(state, Message::name_left_out, name,
                           {shown_name, "'NAME=" + quoted({value.pos, value.end}).substr(1)});
  }
  if (found.empty())
    return report_detailed(state, Message::missing_equals_at_end, {found.data(), 0},
                           {shown_name, quoted_with(shown_name, "=value")});
  const std::string shown_found = quoted(found);
  report_detailed(state, Message::missing_equals_before, found,
                  {shown_name, shown_found,
                   quoted_with(shown_name, "=" + shown_found.substr(1, shown_found.size() - 2))});
}

void report_null_character(ParserState& state, Bytes written, Field field) {
  if (state.detail == nullptr) return report_plain(state, Message::raw_null);
  if (written.size() == 1 && written[0] == 0)
    return report_detailed(state, Message::raw_null, written, {field_name(field)});
  report_detailed(
      state, Message::escaped_null, written,
      {written[0] == '^' ? "caret form" : "escape", quoted(written), field_name(field)});
}

Flow report_section_full(ParserState& state) {
  if (state.detail == nullptr) {
    report_plain(state, Message::section_full);
    return Flow::section_full;
  }
  // How much the whole line needs: compiled once more into a section that
  // only counts.
  StringSink ignored;
  ParserState measure(ignored);
  measure.current = state.current;
  measure.section(state.current).measure_only();
  static_cast<void>(dispatch_line(measure, state.detail->line));

  const SectionId id = state.current;
  Cursor start(state.detail->line);
  start.skip_blanks();
  report_detailed(state, Message::section_full, {start.pos, start.end},
                  {names_of(id).name, number_text(static_cast<std::int64_t>(SECTION_CAPACITY)),
                   number_text(static_cast<std::int64_t>(state.detail->fill_before)),
                   number_text(static_cast<std::int64_t>(measure.section(id).size())),
                   id == SectionId::variable ? "variables" : "bindings"});
  return Flow::section_full;
}

std::string closing_line(std::string_view file, std::int64_t errors, std::int64_t warnings,
                         std::optional<std::string_view> written_to) {
  std::string line(file);
  line += ": ";
  append_number(line, errors);
  line += errors == 1 ? " error, " : " errors, ";
  append_number(line, warnings);
  line += warnings == 1 ? " warning; " : " warnings; ";
  if (written_to) {
    line += "key file written to ";
    line += *written_to;
  } else {
    line += "no key file written";
  }
  line += '\n';
  return line;
}

}  // namespace tarnkey
