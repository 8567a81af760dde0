#include "parser/line_feed.h"

#include "parser/entry_shape.h"

namespace tarnkey {

namespace {

// Gives `record` the line being dispatched (its number, the section current
// as it began, its text, and where the text before it ended) and hands it
// to the sink.
void give(ParserState& state, LineRecord& record) {
  record.number = state.line_number;
  record.section = state.current;
  record.line = state.line;
  record.text_before_end = state.last_text_end;
  state.last_text_end = state.line.data() + state.line.size();
  state.line_sink->line(record);
}

}  // namespace

void give_control_line(ParserState& state, const ControlWord& control) {
  LineRecord record;
  record.kind = LineKind::control;
  record.control = &control;
  give(state, record);
}

void give_entry_line(ParserState& state, const EntryShape& entry) {
  LineRecord record;
  record.kind = entry.key_field == Field::key ? LineKind::binding : LineKind::variable;
  record.places = &entry.places;
  record.compiled_key = compiled_key(state, entry);
  record.compiled_text = compiled_text(state, entry);
  give(state, record);
}

}  // namespace tarnkey
