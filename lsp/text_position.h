// Where a client's positions are in a document's bytes, and back. A client
// counts lines as the protocol does (a line ends at LF, CR LF or a CR
// alone) and columns in UTF-8 bytes or in UTF-16 code units, whichever the
// session agreed on. With a table of where each line starts (a document
// keeps one), a conversion reads only its own line; without, it reads the
// text from its start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tarnkey::lsp {

enum class Encoding : unsigned char { utf8, utf16 };

struct Position {
  std::int64_t line = 0;       // from 0
  std::int64_t character = 0;  // from 0, in the session's units
  friend bool operator==(const Position&, const Position&) = default;
};

/// The line ends of a text: `has_cr` says whether a CR may be among them,
/// which otherwise are found a block at a time.
struct Lines {
  std::string_view text;
  bool has_cr = true;
  // Where each line starts, the first at 0; empty where not known.
  std::span<const std::size_t> starts = {};

  /// The end of the line that starts at `start` (where its line end
  /// begins, or the text's end) and where the next line starts (the
  /// text's size + 1 when none does).
  struct Line {
    std::size_t end;
    std::size_t next;
  };
  Line line_at(std::size_t start) const;
};

/// The starts of the lines of `text` from `from`, a line's start, up to and
/// including `to`, appended to `starts`.
void add_line_starts(const Lines& lines, std::size_t from, std::size_t to,
                     std::vector<std::size_t>& starts);

/// The byte offset of `position`. A line past the last is the end of the
/// text; a column past its line's end is that end; a column within a
/// character is that character's start; negative values are 0.
std::size_t offset_of(const Lines& lines, Position position, Encoding encoding);

/// The position of byte offsets, asked for in increasing order: each
/// answer goes on from the last, so that a document's diagnostics cost one
/// pass over it. An offset before the last asked starts again from the
/// text's start. An offset within a CR LF is the line's end.
class PositionFinder {
 public:
  PositionFinder(const Lines& lines, Encoding encoding) : lines_(lines), encoding_(encoding) {}
  Position at(std::size_t offset);

 private:
  Lines lines_;
  Encoding encoding_;
  std::int64_t line_ = 0;
  std::size_t line_start_ = 0;
};

/// The positions of `offsets`, in any order, in one pass over the text.
std::vector<Position> positions_of(const Lines& lines, Encoding encoding,
                                   const std::vector<std::size_t>& offsets);

/// The units of `bytes` of UTF-8 in `encoding`: bytes, or UTF-16 code
/// units (two for a character outside the Basic Multilingual Plane).
std::int64_t units_of(std::string_view bytes, Encoding encoding);

}  // namespace tarnkey::lsp
