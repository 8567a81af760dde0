#include "editor/format.h"

#include <algorithm>
#include <set>

#include "vocabulary/text_display.h"

namespace tarnkey::editor {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view part(std::string_view text, Span span) {
  return text.substr(span.begin, span.end - span.begin);
}

// What follows an entry on its line, from `from`: a comment, with the
// blanks before it, or blanks alone; and whether that is all there is.
struct Rest {
  std::string_view comment;  // from its "#"; empty for none
  bool well_formed;
};

Rest rest_of(std::string_view text, std::size_t from, std::size_t end) {
  std::size_t p = from;
  while (p < end && is_blank(text[p])) ++p;
  if (p == end) return {{}, true};
  return {text.substr(p, end - p), text[p] == '#'};
}

// The line `line` laid out, with its key padded to `column`; or the line
// as it is where something other than a comment follows its entry.
std::string laid_out(const Line& line, std::string_view text, std::size_t column) {
  const EntryPlaces<Span>& places = line.places;
  std::string out(part(text, places.key));
  const bool has_text = !places.text.empty();
  std::size_t entry_end = places.key.end;
  if (line.kind == LineKind::binding) {
    out.append(column > text_columns(out) ? column - text_columns(out) : 1, ' ');
    out += part(text, places.action);
    entry_end = places.action.end;
    if (has_text) out += ' ';
  } else {
    out += '=';
  }
  if (has_text) {
    out += part(text, places.text);
    entry_end = places.text.end;
  } else if (line.kind == LineKind::variable) {
    // After the name: the blanks, the "=" and the blanks of an empty value.
    entry_end = text.find('=', places.key.end) + 1;
  }
  const Rest rest = rest_of(text, entry_end, line.text.end);
  if (!rest.well_formed) return std::string(part(text, line.text));
  // The blanks that end an extra text or a value are stored: a comment
  // follows them as it is.
  if (!rest.comment.empty()) out += (has_text ? "" : "  ") + std::string(rest.comment);
  return out;
}

// What a text means to the compiler: each line that it reads (its kind,
// section, key, action and extra text or value, compiled), and each
// finding (what it is, how grave and on which line). Laying a source out
// must leave all of it as it was.
struct Meaning {
  struct Entry {
    LineKind kind;
    SectionId section;
    std::int64_t number;
    std::string key, action, text;
    const ControlWord* control;
    bool operator==(const Entry&) const = default;
  };
  struct Found {
    Problem problem;
    Severity severity;
    std::int64_t line;
    bool operator==(const Found&) const = default;
  };
  std::vector<Entry> entries;
  std::vector<Found> findings;
  std::size_t left_out = 0;
  bool operator==(const Meaning&) const = default;
};

Meaning meaning_of(const Analysis& analysis, std::string_view text) {
  Meaning meaning;
  for (const Line& line : analysis.lines)
    meaning.entries.push_back({line.kind, line.section, line.number, line.compiled_key,
                               std::string(part(text, line.places.action)), line.compiled_text,
                               line.control});
  for (const PlacedFinding& finding : analysis.findings)
    meaning.findings.push_back(
        {finding.record.problem(), finding.record.severity(), finding.record.line});
  meaning.left_out = analysis.findings_left_out;
  return meaning;
}

// The edits of `edits` that keep what `text` means: all of them where
// together they do (as a layout does but for the rare line whose blanks
// mean something: a byte-order mark that a blank hid, a "#" that a blank
// would turn into a comment), else those of each half that do, found by
// halving, and none where even those do not together.
std::vector<TextEdit> keeping_meaning(const Meaning& meaning, std::string_view text,
                                      std::vector<TextEdit> edits) {
  const auto keeps = [&](const std::vector<TextEdit>& some) {
    const std::string after = with_edits(text, some);
    return meaning_of(analyse(after), after) == meaning;
  };
  if (edits.empty() || keeps(edits)) return edits;
  std::vector<TextEdit> kept;
  std::vector<std::pair<std::size_t, std::size_t>> pending = {{0, edits.size()}};
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    const std::vector<TextEdit> some(edits.begin() + static_cast<std::ptrdiff_t>(from),
                                     edits.begin() + static_cast<std::ptrdiff_t>(to));
    if (keeps(some)) {
      kept.insert(kept.end(), some.begin(), some.end());
    } else if (to - from > 1) {
      const std::size_t middle = from + (to - from) / 2;
      pending.emplace_back(middle, to);
      pending.emplace_back(from, middle);
    }
  }
  std::sort(kept.begin(), kept.end(), [](const TextEdit& a, const TextEdit& b) {
    return a.replaced.begin < b.replaced.begin;
  });
  if (!keeps(kept)) kept.clear();
  return kept;
}

// The edits of a layout, before they are checked.
std::vector<TextEdit> layout_edits(const Analysis& analysis, std::string_view text, Span range) {
  std::vector<TextEdit> edits;
  // Lines with an error stay as they are; a full section ends the parse,
  // and nothing after it is laid out; a source read as one line is left.
  std::set<std::int64_t> erroneous;
  std::int64_t last = INT64_MAX;
  for (const PlacedFinding& finding : analysis.findings) {
    // A source read as one line, and one of UTF-16, whose lines the
    // compiler reads otherwise, are left.
    const Problem problem = finding.record.problem();
    if (problem == Problem::carriage_returns_only || problem == Problem::looks_like_utf16 ||
        problem == Problem::converted_source)
      return edits;
    if (finding.record.severity() == Severity::error) erroneous.insert(finding.record.line);
    if (finding.record.problem() == Problem::section_full)
      last = std::min(last, finding.record.line - 1);
  }
  if (analysis.findings_left_out != 0) return edits;  // not every error is known

  const auto binding_at = [&](std::size_t i) {
    return i < analysis.lines.size() && analysis.lines[i].kind == LineKind::binding &&
           !erroneous.contains(analysis.lines[i].number) && analysis.lines[i].number <= last;
  };
  std::size_t next_record = 0;
  std::size_t run_end = 0;  // the record after the current run of bindings
  std::size_t column = 0;
  std::int64_t number = 1;
  for (std::size_t begin = 0; begin <= text.size(); ++number) {
    // The line as the parser ends lines, as its records have it.
    Span line = line_around(text, begin);
    const std::size_t next = text.find('\n', begin);
    const bool in_range =
        line.end >= range.begin && (line.begin < range.end || line.begin == range.begin);
    std::string wanted;
    bool change = false;
    // A record's line starts where the line does, or after a byte-order
    // mark that the parser skipped.
    if (next_record < analysis.lines.size() &&
        analysis.lines[next_record].text.begin >= line.begin &&
        analysis.lines[next_record].text.begin <= line.end) {
      const Line& record = analysis.lines[next_record];
      line.begin = record.text.begin;
      if (binding_at(next_record) && next_record >= run_end) {
        // A new run of bindings on consecutive lines: its action column.
        std::size_t widest = 0;
        run_end = next_record;
        while (binding_at(run_end) &&
               (run_end == next_record ||
                analysis.lines[run_end].number == analysis.lines[run_end - 1].number + 1)) {
          widest = std::max(widest, text_columns(part(text, analysis.lines[run_end].places.key)));
          ++run_end;
        }
        column = widest + 1;
      }
      if (record.is_entry() && !erroneous.contains(record.number) && record.number <= last) {
        wanted = laid_out(record, text, column);
        change = true;
      }
      ++next_record;
    } else if (number <= last &&
               std::all_of(text.begin() + line.begin, text.begin() + line.end, is_blank)) {
      change = true;  // a line of blanks alone is empty
    }
    if (change && in_range && wanted != part(text, line)) edits.push_back({line, wanted});
    if (next == std::string_view::npos) break;
    begin = next + 1;
  }
  return edits;
}

}  // namespace

std::vector<TextEdit> format(const Analysis& analysis, std::string_view text, Span range) {
  return keeping_meaning(meaning_of(analysis, text), text, layout_edits(analysis, text, range));
}

std::string with_edits(std::string_view text, const std::vector<TextEdit>& edits) {
  std::string out;
  std::size_t at = 0;
  for (const TextEdit& edit : edits) {
    out += text.substr(at, edit.replaced.begin - at);
    out += edit.text;
    at = edit.replaced.end;
  }
  out += text.substr(at);
  return out;
}

}  // namespace tarnkey::editor
