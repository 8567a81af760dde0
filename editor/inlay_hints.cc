/*
 * Labels the keys of the binding lines in a range with the names of terminal keys, leaving out
 * keys without one.
 */
#include "editor/inlay_hints.h"

#include "vocabulary/terminal_keys.h"

namespace tarnkey::editor {

std::vector<InlayHint> inlay_hints(const Analysis& analysis, Span range) {
  std::vector<InlayHint> hints;
  for (const Line& line : analysis.lines) {
    if (line.kind != LineKind::binding || line.text.end < range.begin) continue;
    // Lines come in text order, so none after this one can touch the range.
    if (line.text.begin > range.end) break;
    std::string name = terminal_key_name(bytes_of(line.compiled_key));
    if (!name.empty()) hints.push_back({line.places.key.end, std::move(name)});
  }
  return hints;
}

}  // namespace tarnkey::editor
