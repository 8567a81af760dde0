#include "driver/source_reader.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "keyfile/format.h"
#include "parser/source.h"

namespace tarnkey {

namespace {

constexpr std::size_t BLOCK_SIZE = 128 * 1024;

// A byte buffer that starts on the stack, where most sources fit whole, and
// moves to the heap only for a line longer than that; there it grows with
// realloc, so that a large one is extended in place by the system instead
// of being copied. It reports failure instead of throwing.
class GrowBuffer {
 public:
  GrowBuffer() = default;
  GrowBuffer(const GrowBuffer&) = delete;
  GrowBuffer& operator=(const GrowBuffer&) = delete;
  ~GrowBuffer() {
    if (data_ != first_.data()) std::free(data_);
  }

  /// Makes room for `capacity` bytes, keeping the first `kept`.
  bool reserve(std::size_t capacity, std::size_t kept) {
    if (capacity <= capacity_) return true;
    const bool on_stack = data_ == first_.data();
    void* grown = std::realloc(on_stack ? nullptr : data_, capacity);
    if (grown == nullptr) return false;
    if (on_stack) std::memcpy(grown, first_.data(), kept);
    data_ = static_cast<unsigned char*>(grown);
    capacity_ = capacity;
    return true;
  }
  unsigned char* data() { return data_; }
  std::size_t capacity() const { return capacity_; }

 private:
  std::array<unsigned char, BLOCK_SIZE> first_;
  unsigned char* data_ = first_.data();
  std::size_t capacity_ = BLOCK_SIZE;
};

}  // namespace

CompileResult compile_input(ParserState& state, platform::Reader& source) {
  GrowBuffer buffer;
  std::size_t held = 0;  // bytes of an unfinished line at the buffer's start
  bool looked = false;   // whether the start was compared with the magic number
  for (;;) {
    // Only a line longer than the buffer makes it grow.
    if (buffer.capacity() - held < BLOCK_SIZE / 2 &&
        !buffer.reserve(buffer.capacity() + buffer.capacity() / 2 + BLOCK_SIZE, held))
      return {ReadOutcome::out_of_memory};
    const auto got = source.read({buffer.data() + held, buffer.capacity() - held});
    if (got.error) return {ReadOutcome::read_error, *got.error};
    const std::size_t n = got.bytes;
    if (n == 0) {
      // What is held is the last line, or a few bytes that were never
      // compared: all of it is compiled.
      return {compile_source(state, {buffer.data(), held}) == Flow::section_full
                  ? ReadOutcome::section_full
                  : ReadOutcome::done};
    }
    std::size_t searched = held;  // the held part has no newline
    held += n;
    if (!looked) {
      // Nothing is compiled before the start has been compared.
      if (held < KEY_FILE_MAGIC.size()) continue;
      looked = true;
      searched = 0;
      if (starts_like_key_file({buffer.data(), held})) return {ReadOutcome::key_file};
    }
    if (std::memchr(buffer.data() + searched, '\n', held - searched) == nullptr) continue;
    const FeedResult fed = compile_complete_lines(state, {buffer.data(), held});
    if (fed.flow == Flow::section_full) return {ReadOutcome::section_full};
    held -= fed.used;
    std::memmove(buffer.data(), buffer.data() + fed.used, held);
  }
}

}  // namespace tarnkey
