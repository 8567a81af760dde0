/*
 * Cuts a text into coloured pieces by walking it line by line, in step with the analysis's
 * records. A line with a record is cut by the places stored there; a line without one can yield
 * only a comment. A collector gathers the pieces, splits them at carriage returns and parts
 * escapes from the plain characters round them. It does not sort, so pieces must be added in text
 * order.
 */
#include "editor/semantic_tokens.h"

#include "vocabulary/notation.h"

namespace tarnkey::editor {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

class Tokens {
 public:
  // Keeps only a view, so the text must outlive the collector.
  explicit Tokens(std::string_view text) : text_(text) {}

  // A token, split where an editor would see a line end (a CR alone).
  void add(Span span, Token::Kind kind) {
    // With a CR at 4, the span 2 to 7 gives 2 to 4 and 5 to 7. An empty span adds nothing, so
    // callers need not test for one.
    while (!span.empty()) {
      const Span piece = on_one_line(text_, span, span.begin);
      if (piece.empty()) {
        ++span.begin;  // the CR itself
        continue;
      }
      tokens_.push_back({piece, kind});
      span.begin = piece.end;
    }
  }

  // A field of source characters: its escapes, and the plain runs between.
  void add_field(Span span, Token::Kind kind) {
    const auto* base = reinterpret_cast<const unsigned char*>(text_.data());
    std::size_t plain = span.begin;
    for (std::size_t at = span.begin; at < span.end;) {
      const std::size_t next =
          static_cast<std::size_t>(read_char(base + at, base + span.end).next - base);
      // For `a\eb` from offset 0 the reads end at 1, 3 and 4: plain 0 to 1, escape 1 to 3, and the
      // rest, 3 to 4, after the loop. A lone backslash or caret stays plain.
      if (next - at > 1 && (text_[at] == '\\' || text_[at] == '^')) {
        add({plain, at}, kind);
        add({at, next}, Token::Kind::escape);
        plain = next;
      }
      at = next;
    }
    add({plain, span.end}, kind);
  }

  // The comment after an entry that ends at `from`, on a line that ends at
  // `end`.
  void add_comment_after(std::size_t from, std::size_t end) {
    while (from < end && is_blank(text_[from])) ++from;
    if (from < end && text_[from] == '#') add({from, end}, Token::Kind::comment);
  }

  std::vector<Token> take() { return std::move(tokens_); }

 private:
  std::string_view text_;
  std::vector<Token> tokens_;
};

}  // namespace

std::vector<Token> semantic_tokens(const Analysis& analysis, std::string_view text) {
  Tokens tokens(text);
  std::size_t record = 0;
  for (std::size_t begin = 0; begin < text.size();) {
    const Span line = line_around(text, begin);
    std::size_t next = text.find('\n', begin);
    // Adding 1 to npos would wrap to 0 and start the walk over.
    next = next == std::string_view::npos ? text.size() : next + 1;
    if (record < analysis.lines.size() && analysis.lines[record].text.begin >= line.begin &&
        analysis.lines[record].text.begin <= line.end) {
      const Line& entry = analysis.lines[record++];
      const EntryPlaces<Span>& places = entry.places;
      if (entry.kind == LineKind::control) {
        tokens.add(entry.text, Token::Kind::control);
      } else if (entry.kind == LineKind::binding) {
        tokens.add_field(places.key, Token::Kind::key);
        tokens.add(places.action, Token::Kind::action);
        tokens.add_field(places.text, Token::Kind::text);
        const std::size_t end = !places.text.empty()     ? places.text.end
                                : !places.action.empty() ? places.action.end
                                                         : places.key.end;
        tokens.add_comment_after(end, entry.text.end);
      } else {
        tokens.add_field(places.key, Token::Kind::name);
        std::size_t end = places.key.end;
        const std::size_t equals = text.find('=', places.key.end);
        // The search can run past this line, so a hit counts only inside the entry and with
        // nothing but blanks before it; npos fails the first test.
        if (equals < entry.text.end &&
            text.substr(places.key.end, equals - places.key.end).find_first_not_of(" \t") ==
                std::string_view::npos) {
          tokens.add({equals, equals + 1}, Token::Kind::equals);
          end = equals + 1;
        }
        tokens.add_field(places.text, Token::Kind::text);
        if (!places.text.empty()) end = places.text.end;
        tokens.add_comment_after(end, entry.text.end);
      }
    } else {
      tokens.add_comment_after(line.begin, line.end);  // a comment line, or nothing
    }
    begin = next;
  }
  return tokens.take();
}

}  // namespace tarnkey::editor
