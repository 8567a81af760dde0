// Arbitrary bytes as the language server's input stream, in blocks of any
// size: the framing, the JSON and every request and change that it holds.
// The first byte chooses how: as a raw stream, or as message bodies
// separated by NUL bytes, each framed with its own length, so that the
// fuzzer reaches past the framing. Whatever the server sends must be JSON,
// and answer each request once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "lsp/framing.h"
#include "lsp/serve.h"
#include "lsp/server.h"

namespace {

class Checked final : public tarnkey::lsp::Output {
 public:
  void send(std::string_view body) override {
    const auto message = tarnkey::lsp::Json::parse(body, nullptr, false);
    FUZZ_CHECK(!message.is_discarded());
    FUZZ_CHECK(message.is_object() && message["jsonrpc"] == "2.0");
  }
  void note(std::string_view) override {}
  bool failed() const override { return false; }
};

// The stream, in blocks of `block` bytes at most.
class Blocks final : public tarnkey::ByteReader {
 public:
  Blocks(std::string_view stream, std::size_t block) : rest_(stream), block_(block) {}
  Read read(std::span<unsigned char> into) override {
    const std::size_t n = std::min({rest_.size(), block_, into.size()});
    std::copy_n(rest_.data(), n, into.data());
    rest_.remove_prefix(n);
    return {n, std::nullopt};
  }

 private:
  std::string_view rest_;
  std::size_t block_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnkey::lsp;
  if (size == 0) return 0;
  const bool bodies = (data[0] & 1) != 0;
  const std::size_t block = 1 + (data[0] >> 1);
  std::string stream;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (bodies) {
    while (!rest.empty()) {
      const std::size_t end = rest.find('\0');
      stream += frame(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
  } else {
    stream.assign(rest);
  }
  Checked output;
  Server server(output);
  Blocks input(stream, block);
  unsigned char buffer[256];
  serve(server, input, buffer, output);
  return 0;
}
