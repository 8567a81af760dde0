// The compiler core on sources held in memory, without the process around
// it: the example source, and a megabyte of comments.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "keyfile/writer.h"
#include "parser/source.h"

namespace {

// The sink, the parser state and the image are made anew in each iteration, so nothing found or
// written by one compile carries over into the next, and making them is part of the measured time.
void compile(benchmark::State& state, const std::string& source) {
  for (auto _ : state) {
    tarnkey::CollectingSink findings;
    tarnkey::ParserState parser(findings);
    benchmark::DoNotOptimize(tarnkey::compile_source(parser, tarnkey::bytes_of(source)));
    tarnkey::KeyFileImage image;
    tarnkey::write_key_file(tarnkey::section_bytes(parser), image);
    benchmark::DoNotOptimize(image);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}

void BM_CompileExample(benchmark::State& state) {
  // The file is read before the timed loop starts, so disk access does not count.
  std::ifstream in(EXAMPLE_SOURCE, std::ios::binary);
  const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  compile(state, source);
}
BENCHMARK(BM_CompileExample);

void BM_CompileComments(benchmark::State& state) {
  std::string source = "q quit\n";
  // Each round adds 68 bytes to the first 7, so the loop ends after 15421 rounds with 1048635
  // bytes, the first length not below 1 << 20.
  while (source.size() < (1 << 20))
    source += "# a comment line that explains the binding below it\n\n    # indented\n";
  compile(state, source);
}
BENCHMARK(BM_CompileComments);

}  // namespace

BENCHMARK_MAIN();
