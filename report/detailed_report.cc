#include "report/detailed_report.h"

#include <algorithm>
#include <vector>

#include "vocabulary/control_words.h"
#include "vocabulary/formatting.h"
#include "vocabulary/sections.h"
#include "vocabulary/text_display.h"

namespace tarnkey {

namespace {

// The most bytes of source that a quoted value shows.
constexpr std::size_t QUOTED_BYTES = 60;

// The most bytes of a line that a message echoes, and how many of them come
// before the item, so that a huge line does not flood the terminal.
constexpr std::size_t ECHO_BYTES = 160;
constexpr std::size_t ECHO_BEFORE = 60;

// Appends source bytes as a quoted value shows them.
void append_source(std::string& out, std::string_view bytes) {
  const Bytes shown = bytes_of(bytes);
  append_shown(out, shown.first(std::min(shown.size(), QUOTED_BYTES)));
  if (shown.size() > QUOTED_BYTES) out += "...";
}

std::string rendered(const Value& value) {
  switch (value.kind) {
    case Value::Kind::text:
      return value.text;
    case Value::Kind::number:
      return number_text(value.number);
    case Value::Kind::section:
      return std::string(section_of(value.section).name);
    case Value::Kind::choices: {
      std::string text;
      for (const QuotedPiece& choice : value.pieces)
        text += (text.empty() ? "'" : " or '") + choice.bytes + "'";
      return text;
    }
    case Value::Kind::control_effect:
      return control_word_effect(CONTROL_WORDS[value.control], value.section, value.infinitive);
    case Value::Kind::quoted:
      break;
  }
  std::string text = "'";
  for (const QuotedPiece& piece : value.pieces) {
    if (piece.from_source)
      append_source(text, piece.bytes);
    else
      text += piece.bytes;
  }
  return text + "'";
}

// Appends the part of `line` around the item (bytes `begin` to `end`),
// shown safely, and under it a caret line that marks the item: "^" under
// its first column and "~" under the others. A tab before the item stays a
// tab in the caret line, so that both lines line up on any terminal.
void append_echo(std::string& out, Bytes line, std::size_t item_begin, std::size_t item_end) {
  const unsigned char* const line_end = line.data() + line.size();
  const unsigned char* const item = line.data() + item_begin;
  const unsigned char* begin = line.data();
  if (item_begin > ECHO_BEFORE) begin = item - ECHO_BEFORE;
  const unsigned char* end =
      static_cast<std::size_t>(line_end - begin) > ECHO_BYTES ? begin + ECHO_BYTES : line_end;
  const unsigned char* const marked_end = std::min(line.data() + item_end, end);

  std::string carets;
  if (begin != line.data()) {
    out += "...";
    carets += "   ";
  }
  for (const unsigned char* p = begin; p < end;) {
    const ShownChar shown = shown_char(p, end);
    append_shown(out, {p, shown.bytes});
    if (p < item) {
      if (*p == '\t')
        carets += '\t';
      else
        carets.append(shown.columns, ' ');
    } else if (p < marked_end) {
      carets += p == item ? '^' : '~';
      carets.append(shown.columns - 1, '~');
    }
    p += shown.bytes;
  }
  if (end != line_end) out += "...";
  if (item_begin == item_end || item >= end) carets += '^';  // a point: where something is missing
  out += '\n';
  out += carets;
  out += '\n';
}

}  // namespace

std::string detailed_text(const Diagnostic& diagnostic) {
  std::vector<std::string> texts;
  for (const Value& value : diagnostic.values) texts.push_back(rendered(value));
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  return fill(message_row(diagnostic.id).detailed, views);
}

void DetailedReport::receive(const Diagnostic& diagnostic, Bytes line) {
  std::string out(file_);
  out += ':';
  append_number(out, diagnostic.line);
  out += ':';
  append_number(out, static_cast<std::int64_t>(diagnostic.begin) + 1);
  const bool error = diagnostic.severity() == Severity::error;
  out += error ? ": error: " : ": warning: ";
  out += detailed_text(diagnostic);
  out += '\n';
  append_echo(out, line, diagnostic.begin, diagnostic.end);
  out_->write(out);
  if (error)
    ++errors_;
  else
    ++warnings_;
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
