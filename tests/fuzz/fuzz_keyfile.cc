// Arbitrary bytes as a key file, through the reader and the source printer.
// Whatever the reader accepts must print as a source that compiles back to
// the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "fuzz_check.h"
#include "keyfile/dump.h"
#include "keyfile/reader.h"
#include "keyfile/writer.h"
#include "parser/source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnkey;
  const Bytes file{data, size};
  const auto result = read_key_file(file);
  if (const auto* error = std::get_if<ReadError>(&result)) {
    FUZZ_CHECK(error->offset <= size);
    FUZZ_CHECK(!error->message.empty());
    return 0;
  }
  const std::string text = format_source(std::get<KeyFileContents>(result));
  CollectingSink findings;
  ParserState state(findings);
  FUZZ_CHECK(compile_source(state, bytes_of(text)) == Flow::go_on);
  FUZZ_CHECK(state.error_count == 0);
  KeyFileImage image;
  write_key_file(section_bytes(state), image);
  FUZZ_CHECK(std::equal(file.begin(), file.end(), image.bytes().begin(), image.bytes().end()));
  return 0;
}
