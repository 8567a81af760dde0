#include "parser/diagnostics.h"

#include <algorithm>
#include <charconv>

#include "parser/dispatch.h"
#include "parser/text_display.h"

namespace tarnkey {

namespace {

std::string_view field_name(Field field) {
  switch (field) {
    case Field::key:
      return "key";
    case Field::extra_text:
      return "extra text";
    case Field::name:
      return "name";
    case Field::value:
      break;
  }
  return "value";
}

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
  std::size_t best = limit + 1;
  std::vector<std::string_view> names;
  for (const ActionName& row : list) {
    const std::size_t distance = edit_distance(lower, row.name);
    if (distance < best) {
      best = distance;
      names.clear();
    }
    if (distance == best && names.size() < 2) names.push_back(row.name);
  }
  return names;
}

}  // namespace

void append_number(std::string& out, std::int64_t value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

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

void report_detailed(ParserState& state, Severity severity, Bytes item, std::string_view text) {
  const DetailedReport& detail = *state.detail;
  std::string out(detail.file);
  out += ':';
  append_number(out, state.line_number);
  out += ':';
  append_number(out, item.data() - detail.line.data() + 1);
  out += severity == Severity::error ? ": error: " : ": warning: ";
  out += text;
  out += '\n';
  append_echo(out, detail.line, item);
  state.sink->write(out);
  if (severity == Severity::error)
    ++state.error_count;
  else
    ++state.detail->warnings;
}

void report_plain(ParserState& state, Message id) {
  report_line_error(state, message_row(id).plain);
}

void report_long_key(ParserState& state, Bytes key, int characters) {
  if (state.detail == nullptr) {
    for (int extra = MAX_KEY_CHARS; extra < characters; ++extra)
      report_plain(state, Message::command_too_long);
    return;
  }
  std::string text = "key of ";
  append_number(text, characters);
  text += " characters; only the first ";
  append_number(text, MAX_KEY_CHARS);
  text += " are kept: shorten it";
  report_detailed(state, Severity::error, key, text);
}

void report_missing_action(ParserState& state, Bytes key, const unsigned char* end) {
  if (state.detail == nullptr) return report_plain(state, Message::missing_action);
  const std::string shown_key = quoted(key);
  std::string text = "missing action: the line ends after the key " + shown_key +
                     "; a binding is KEY ACTION [TEXT], such as ";
  text += shown_key.substr(0, shown_key.size() - 1);
  text += state.current == SectionId::line_edit ? " left'" : " quit'";
  report_detailed(state, Severity::error, {end, end}, text);
}

void report_unknown_action(ParserState& state, Bytes word, Bytes rest) {
  if (state.detail == nullptr) return report_plain(state, Message::unknown_action);
  const SectionId current = state.current;
  const SectionId other = current == SectionId::command ? SectionId::line_edit : SectionId::command;
  const std::string_view name = text_of(word);
  std::string text = "unknown action " + quoted(word) + " in the ";
  text += names_of(current).name;
  text += " section; ";

  // What follows the word: if it starts with an action, the word was most
  // likely the end of a key that holds a blank.
  Cursor after(rest);
  after.skip_to_blank();
  const std::string_view next = text_of({rest.data(), after.pos});
  if (find_action_code(section_actions(other), name)) {
    text += quoted(word) + " is a ";
    text += names_of(other).name;
    text += " action: put this binding after a \"";
    text += names_of(other).control_line;
    text += "\" line";
  } else if (const auto names = nearest_names(section_actions(current), name); !names.empty()) {
    text += "did you mean '";
    text += names[0];
    if (names.size() > 1) {
      text += "' or '";
      text += names[1];
    }
    text += "'?";
    if (lower_case(name) == names[0]) text += " Action names are lower-case.";
  } else if (!next.empty() && find_action_code(section_actions(current), next)) {
    text += "a key ends at its first blank, and " + quoted(bytes_of(next)) +
            " after this word is an action: write a blank in a key as '\\ '";
  } else {
    text += "tarnkey(5) lists the actions of each section";
  }
  report_detailed(state, Severity::error, word, text);
}

void report_missing_equals(ParserState& state, Bytes name, Bytes found) {
  if (state.detail == nullptr) return report_plain(state, Message::missing_equals);
  const std::string shown_name = quoted(name);
  std::string text = "missing \"=\" after the name " + shown_name;
  std::string example = shown_name.substr(0, shown_name.size() - 1) + "=";
  if (found.empty()) {
    text += ": the line ends there";
    example += "value'";
  } else {
    text += ": found " + quoted(found);
    example += quoted(found).substr(1);
  }
  text += "; a variable line is NAME=value, such as " + example;
  report_detailed(state, Severity::error, found.empty() ? Bytes{found.data(), 0} : found, text);
}

void report_null_character(ParserState& state, Bytes written, Field field) {
  if (state.detail == nullptr) return report_plain(state, Message::null_character);
  std::string text = "null character: ";
  if (written.size() == 1 && written[0] == 0) {
    text += "a raw 0x00 byte in the ";
    text += field_name(field);
  } else {
    text += written[0] == '^' ? "the caret form " : "the escape ";
    text += quoted(written) + " in the ";
    text += field_name(field);
    text += " gives 0x00";
  }
  text += ", which the key file cannot hold: remove it";
  report_detailed(state, Severity::error, written, text);
}

Flow report_section_full(ParserState& state) {
  if (state.detail == nullptr) {
    report_plain(state, Message::too_many_commands);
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
  std::string text = "the ";
  text += names_of(id).name;
  text += " section is full: a section holds at most ";
  append_number(text, static_cast<std::int64_t>(SECTION_CAPACITY));
  text += " bytes, ";
  append_number(text, static_cast<std::int64_t>(state.detail->fill_before));
  text += " are taken, and this line needs ";
  append_number(text, static_cast<std::int64_t>(measure.section(id).size()));
  text += id == SectionId::variable ? "; remove variables" : "; remove bindings";
  text += " from this section";
  Cursor start(state.detail->line);
  start.skip_blanks();
  report_detailed(state, Severity::error, {start.pos, start.end}, text);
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
