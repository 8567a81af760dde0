// Helpers for the tests: byte strings written as hex, and a compilation of
// a source held in a string.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keyfile/writer.h"
#include "parser/cursor.h"
#include "parser/parser_state.h"
#include "parser/source.h"
#include "report/plain_report.h"

namespace tarnkey::testing {

/// "71 00 18" for the bytes 0x71 0x00 0x18.
inline std::string hex(std::span<const unsigned char> bytes) {
  std::string text;
  for (unsigned char b : bytes) {
    char two[4];
    std::snprintf(two, sizeof two, "%02X", b);
    if (!text.empty()) text += ' ';
    text += two;
  }
  return text;
}

inline std::string hex(std::string_view bytes) { return hex(bytes_of(bytes)); }

/// A source compiled in memory: its sections, its plain messages, its
/// findings as records, and how it ended.
struct Compiled {
  explicit Compiled(std::string_view source, bool warnings = false)
      : plain(messages), both(plain, records), state(both, warnings) {
    flow = compile_source(state, bytes_of(source));
  }
  std::string section_hex(SectionId id) const { return hex(state.section(id).bytes()); }

  // Gives each record to two sinks.
  struct Both final : DiagnosticSink {
    Both(DiagnosticSink& a, DiagnosticSink& b) : first(&a), second(&b) {}
    void receive(const Diagnostic& diagnostic, Bytes line) override {
      first->receive(diagnostic, line);
      second->receive(diagnostic, line);
    }
    DiagnosticSink* first;
    DiagnosticSink* second;
  };

  StringSink messages;
  PlainReport plain;
  CollectingSink records;
  Both both;
  ParserState state;
  Flow flow;
};

/// The key file of a source that must compile without errors.
inline std::string compile_to_key_file(std::string_view source) {
  Compiled compiled(source);
  EXPECT_EQ(compiled.flow, Flow::go_on) << source;
  EXPECT_EQ(compiled.messages.text(), "") << source;
  KeyFileImage image;
  write_key_file(section_bytes(compiled.state), image);
  const auto bytes = image.bytes();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace tarnkey::testing
