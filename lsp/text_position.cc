/*
 * Converts between byte offsets in a UTF-8 text and lines with columns, counted in bytes or in
 * UTF-16 units. Both directions rest on line_at, and use the table of line starts when it is
 * filled or walk line by line when it is empty. PositionFinder remembers the line it reached, so
 * positions_of feeds it sorted offsets to walk the text once.
 */
#include "lsp/text_position.h"

#include <algorithm>
#include <cstring>

namespace tarnkey::lsp {

// The end is where the line break begins, next where the following line starts. The last line's
// next is size + 1, beyond any offset, which ends the callers' loops. In "a\r\nb", offset 0 gives
// 1 and 3, offset 3 gives 4 and 5.
Lines::Line Lines::line_at(std::size_t start) const {
  const std::size_t size = text.size();
  if (start >= size) return {size, size + 1};
  const char* const base = text.data();
  if (!has_cr) {
    const void* found = std::memchr(base + start, '\n', size - start);
    if (found == nullptr) return {size, size + 1};
    const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - base);
    return {end, end + 1};
  }
  for (std::size_t i = start; i < size; ++i) {
    if (base[i] == '\n') return {i, i + 1};
    if (base[i] == '\r') return {i, i + 1 < size && base[i + 1] == '\n' ? i + 2 : i + 1};
  }
  return {size, size + 1};
}

namespace {

// A character's first byte: what a column counts.
bool starts_character(unsigned char c) { return (c & 0xC0) != 0x80; }

// A first byte from 0xF0 on opens a four-byte character, which UTF-16 writes as a surrogate pair.
std::int64_t units_of_character(unsigned char first, Encoding encoding) {
  return encoding == Encoding::utf16 && first >= 0xF0 ? 2 : 1;
}

}  // namespace

std::int64_t units_of(std::string_view bytes, Encoding encoding) {
  if (encoding == Encoding::utf8) return static_cast<std::int64_t>(bytes.size());
  std::int64_t units = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (starts_character(byte)) units += units_of_character(byte, encoding);
  }
  return units;
}

// Here from must itself be a line start, and to is inclusive. A start equal to the text's size
// counts: "ab\n" from 0 to 3 gives 0 and 3, the last line being empty.
void add_line_starts(const Lines& lines, std::size_t from, std::size_t to,
                     std::vector<std::size_t>& starts) {
  for (std::size_t start = from; start <= to && start <= lines.text.size();
       start = lines.line_at(start).next)
    starts.push_back(start);
}

// Clamps instead of failing: a line past the last gives the text's end, a column past the line its
// end before the break, and negative numbers count as 0.
std::size_t offset_of(const Lines& lines, Position position, Encoding encoding) {
  std::size_t start = 0;
  if (!lines.starts.empty()) {
    if (position.line >= static_cast<std::int64_t>(lines.starts.size())) return lines.text.size();
    if (position.line > 0) start = lines.starts[static_cast<std::size_t>(position.line)];
  } else {
    for (std::int64_t line = 0; line < position.line; ++line) {
      start = lines.line_at(start).next;
      if (start > lines.text.size()) return lines.text.size();
    }
  }
  const std::size_t end = lines.line_at(start).end;
  if (encoding == Encoding::utf8) {
    std::size_t at =
        start + std::min<std::size_t>(end - start, static_cast<std::size_t>(std::max<std::int64_t>(
                                                       0, position.character)));
    // A column inside a character moves back to its first byte.
    while (at > start && at < end && !starts_character(static_cast<unsigned char>(lines.text[at])))
      --at;
    return at;
  }
  std::int64_t units = 0;
  std::size_t at = start;
  while (at < end) {
    const auto first = static_cast<unsigned char>(lines.text[at]);
    const std::int64_t width = units_of_character(first, encoding);
    // A column between the halves of a surrogate pair stays before the character.
    if (units + width > position.character) break;
    units += width;
    ++at;
    while (at < end && !starts_character(static_cast<unsigned char>(lines.text[at]))) ++at;
  }
  return at;
}

Position PositionFinder::at(std::size_t offset) {
  offset = std::min(offset, lines_.text.size());
  if (!lines_.starts.empty()) {
    // The last line that starts at or before the offset; within a CR LF,
    // the line that it ends.
    const auto after = std::upper_bound(lines_.starts.begin(), lines_.starts.end(), offset);
    const auto line = static_cast<std::size_t>(after - lines_.starts.begin()) - 1;
    const std::size_t start = lines_.starts[line];
    const std::size_t column_end = std::min(offset, lines_.line_at(start).end);
    return {static_cast<std::int64_t>(line),
            units_of(lines_.text.substr(start, column_end - start), encoding_)};
  }
  if (offset < line_start_) {
    line_ = 0;
    line_start_ = 0;
  }
  for (;;) {
    const Lines::Line line = lines_.line_at(line_start_);
    // The second test catches an offset between CR and LF, which lies past the end but before the
    // next line.
    if (offset <= line.end || line.next > offset) {
      const std::size_t column_end = std::min(offset, line.end);
      return {line_,
              units_of(lines_.text.substr(line_start_, column_end - line_start_), encoding_)};
    }
    ++line_;
    line_start_ = line.next;
  }
}

std::vector<Position> positions_of(const Lines& lines, Encoding encoding,
                                   const std::vector<std::size_t>& offsets) {
  std::vector<std::size_t> order(offsets.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indexes, not offsets, so each position returns to its offset's place.
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
  std::vector<Position> positions(offsets.size());
  PositionFinder finder(lines, encoding);
  for (const std::size_t i : order) positions[i] = finder.at(offsets[i]);
  return positions;
}

}  // namespace tarnkey::lsp
