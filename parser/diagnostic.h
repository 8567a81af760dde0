// A finding of the parser, as data: which message, where in which line,
// the values that its text names, and the changes of text that its advice
// names. The parser gives nothing else about a source; the plain and the
// detailed text (report/) and an editor's diagnostics are each made from
// these records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "parser/messages.h"
#include "vocabulary/bytes.h"
#include "vocabulary/sections.h"

namespace tarnkey {

/// A piece of a quoted value: bytes of the source, which a formatter shows
/// safely and may cut, or words of the message's own.
struct QuotedPiece {
  bool from_source;
  std::string bytes;
};

/// One value of a message, in the order of its "{}" marks.
struct Value {
  enum class Kind : unsigned char {
    text,            // words of the message, as they are ("escape", "key")
    number,          // a count or a line number
    section,         // a section, by its name in messages
    quoted,          // between single quotes: source bytes and words, as `pieces`
    choices,         // one or two texts that a formatter offers, each in quotes ("'a' or 'b'")
    control_effect,  // what a control word does where `section` is current
  };
  Kind kind = Kind::text;
  std::string text;                 // Kind::text
  std::int64_t number = 0;          // Kind::number
  SectionId section{};              // Kind::section
  std::vector<QuotedPiece> pieces;  // Kind::quoted; Kind::choices, one piece each
  // Kind::control_effect: the row of CONTROL_WORDS, and whether the
  // message says it in the infinitive ("select ...", not "selects ...").
  std::size_t control = 0;
  bool infinitive = false;

  static Value words(std::string_view text) { return {Kind::text, std::string(text), 0, {}, {}}; }
  static Value count(std::int64_t n) { return {Kind::number, {}, n, {}, {}}; }
  static Value of_section(SectionId id) { return {Kind::section, {}, 0, id, {}}; }
  /// The choices, as the words that a source would hold.
  static Value choice_of(std::initializer_list<std::string_view> choices);
  /// What CONTROL_WORDS[`control`] does where `current` is current.
  static Value effect_of(std::size_t control, SectionId current, bool infinitive) {
    return {Kind::control_effect, {}, 0, current, {}, control, infinitive};
  }
  /// Source bytes in quotes, with words of the message's own before and
  /// after them inside the quotes (either may be empty).
  static Value quote(Bytes bytes, std::string_view before = {}, std::string_view after = {});
};

/// A place in a source: bytes `begin` to `end` of line `line` (from 1).
struct Place {
  std::int64_t line = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
};

/// A change of text that a message's advice names: the bytes `begin` to
/// `end` of the line replaced by `text`.
struct Fix {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string text;
};

struct Diagnostic {
  Message id{};
  std::int64_t line = 0;  // from 1
  std::size_t begin = 0;  // the item: bytes begin to end of the line; equal for a point
  std::size_t end = 0;
  std::vector<Value> values;
  std::vector<Fix> fixes;  // the first is the one most likely meant
  // How many times the plain form says its line: a key that is too long
  // gets "command too long" once for each character past the limit.
  std::int64_t plain_repeats = 1;
  // A duplicate key: where the earlier binding's key is; line 0: none.
  Place related;

  Severity severity() const { return severity_of(id); }
  Problem problem() const { return message_row(id).problem; }
};

/// Receives the records of a parse, in the order the parser makes them.
/// `line` is the text that the record's byte range is in, valid during the
/// call. Receiving cannot fail from the parser's point of view.
class DiagnosticSink {
 public:
  virtual void receive(const Diagnostic& diagnostic, Bytes line) = 0;

 protected:
  ~DiagnosticSink() = default;
};

/// A sink that keeps the records, for tests and editors.
class CollectingSink final : public DiagnosticSink {
 public:
  void receive(const Diagnostic& diagnostic, Bytes) override { records.push_back(diagnostic); }
  std::vector<Diagnostic> records;
};

}  // namespace tarnkey
