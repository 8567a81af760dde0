// Arbitrary bytes as a source, through the whole compiler core, in a plain
// and a detailed run. Whatever compiles without error must decode with the
// reader to the same sections.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "fuzz_check.h"
#include "keyfile/reader.h"
#include "keyfile/writer.h"
#include "parser/source.h"
#include "report/detailed_report.h"
#include "report/plain_report.h"

namespace tarnkey {
namespace {

// The bytes that the entries stand for in their section.
std::vector<unsigned char> encode(const std::vector<Entry>& entries) {
  std::vector<unsigned char> bytes;
  for (const Entry& entry : entries) {
    if (std::holds_alternative<StopEntry>(entry)) {
      bytes.insert(bytes.end(), {0, ACTION_STOP});
    } else if (const auto* variable = std::get_if<VariableEntry>(&entry)) {
      bytes.insert(bytes.end(), variable->name.begin(), variable->name.end());
      bytes.insert(bytes.end(), {0, VARIABLE_MARK});
      bytes.insert(bytes.end(), variable->value.begin(), variable->value.end());
      bytes.push_back(0);
    } else {
      const auto& binding = std::get<BindingEntry>(entry);
      bytes.insert(bytes.end(), binding.key.begin(), binding.key.end());
      bytes.push_back(0);
      bytes.push_back(binding.extra ? binding.action | EXTRA_FLAG : binding.action);
      if (binding.extra) {
        bytes.insert(bytes.end(), binding.extra->begin(), binding.extra->end());
        bytes.push_back(0);
      }
    }
  }
  return bytes;
}

}  // namespace
}  // namespace tarnkey

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnkey;
  StringSink messages;
  PlainReport plain(messages);
  ParserState state(plain);
  const Flow flow = compile_source(state, {data, size});
  // One message line per counted error, and an error for each error found.
  FUZZ_CHECK(static_cast<std::int64_t>(std::count(messages.text().begin(), messages.text().end(),
                                                  '\n')) == plain.errors());
  FUZZ_CHECK((plain.errors() == 0) == (state.error_count == 0));

  // A detailed run of the same source finds the same errors, and a full
  // section where the plain one does.
  StringSink detailed_messages;
  DetailedReport report("fuzz", detailed_messages);
  ParserState detailed(report, true);
  FUZZ_CHECK(compile_source(detailed, {data, size}) == flow);
  FUZZ_CHECK(detailed.error_count == state.error_count);
  FUZZ_CHECK(report.errors() == state.error_count);
  FUZZ_CHECK(detailed.line_number == state.line_number);

  if (flow == Flow::section_full || state.error_count != 0) return 0;

  KeyFileImage image;
  write_key_file(section_bytes(state), image);
  const auto result = read_key_file(image.bytes());
  FUZZ_CHECK(std::holds_alternative<KeyFileContents>(result));
  const auto& contents = std::get<KeyFileContents>(result);
  for (SectionId id : ALL_SECTIONS) {
    const auto expected = state.section(id).bytes();
    const auto decoded = encode(contents.section(id));
    FUZZ_CHECK(std::equal(expected.begin(), expected.end(), decoded.begin(), decoded.end()));
  }
  return 0;
}
