/*
 * Answers where a cursor on a binding leads. Each lookup first needs a binding line at the offset
 * and the offset inside the right place of it; a miss gives an empty result. The jump to a first
 * binding reads the parser's duplicate findings, while the lists of actions and keys scan the
 * lines of the same section, comparing action codes or compiled bytes rather than spellings.
 */
#include "editor/navigation.h"

#include "vocabulary/actions.h"
#include "vocabulary/sections.h"

namespace tarnkey::editor {

namespace {

std::string_view part(std::string_view text, Span span) {
  return text.substr(span.begin, span.end - span.begin);
}

// The code of a binding line's action; none where its action is no action
// of its section (an error, which binds nothing).
std::optional<unsigned char> code_of(const Line& line, std::string_view text) {
  return find_action_code(section_of(line.section).actions, part(text, line.places.action));
}

// Null stands both for no line at the offset and for a line of another kind, so callers need one
// test.
const Line* binding_at(const Analysis& analysis, std::size_t offset) {
  const Line* line = analysis.line_at(offset);
  return line != nullptr && line->kind == LineKind::binding ? line : nullptr;
}

}  // namespace

std::optional<Span> definition(const Analysis& analysis, std::size_t offset) {
  const Line* line = binding_at(analysis, offset);
  if (line == nullptr || !line->places.key.holds(offset)) return std::nullopt;
  // The first binding of the key, which the parser warns of the others by.
  for (const PlacedFinding& finding : analysis.findings)
    if (finding.record.problem() == Problem::duplicate_key && finding.item() == line->places.key)
      return finding.related();
  return std::nullopt;
}

std::vector<Span> references(const Analysis& analysis, std::string_view text, std::size_t offset) {
  std::vector<Span> found;
  const Line* line = binding_at(analysis, offset);
  if (line == nullptr || !line->places.action.holds(offset)) return found;
  const std::optional<unsigned char> code = code_of(*line, text);
  // Without this return an unknown action would match every other unknown one of its section, as
  // two empty optionals compare equal.
  if (!code) return found;
  for (const Line& other : analysis.lines)
    if (other.kind == LineKind::binding && other.section == line->section &&
        code_of(other, text) == code)
      found.push_back(other.places.action);
  return found;
}

std::vector<Span> same_keys(const Analysis& analysis, std::size_t offset) {
  std::vector<Span> found;
  const Line* line = binding_at(analysis, offset);
  if (line == nullptr || !line->places.key.holds(offset)) return found;
  for (const Line& other : analysis.lines)
    if (other.kind == LineKind::binding && other.section == line->section &&
        other.compiled_key == line->compiled_key)
      found.push_back(other.places.key);
  return found;
}

}  // namespace tarnkey::editor
