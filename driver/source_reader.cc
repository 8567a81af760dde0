#include "driver/source_reader.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "keyfile/format.h"
#include "parser/source.h"
#include "parser/warnings.h"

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

// A source in UTF-16, with its byte-order mark, read as the UTF-8 text it
// is: the units that `prefix` and then `source` give are converted as they
// come; a unit that a surrogate pair cut short, or an odd byte at the end,
// is U+FFFD.
class Utf16Reader final : public platform::Reader {
 public:
  Utf16Reader(Bytes prefix, bool big_endian, platform::Reader& source)
      : prefix_(prefix), big_endian_(big_endian), source_(source) {}

  Read read(std::span<unsigned char> into) override {
    // A read that failed after some text was made gives that text first, as
    // a UTF-8 source's is given, and fails at the next call.
    if (failed_) return {0, std::exchange(failed_, std::nullopt)};
    std::size_t made = 0;
    // Four bytes of UTF-8 at most for each character.
    while (made + 4 <= into.size()) {
      unsigned char pair[2];
      std::size_t got = 0;
      while (got < 2) {
        const auto one = next_byte();
        if (one.error && made == 0) return {0, one.error};
        if (one.error) {
          failed_ = one.error;
          return {made, std::nullopt};
        }
        if (one.bytes == 0) break;
        pair[got++] = byte_;
      }
      if (got == 0) break;
      if (got == 1) {
        made += put(0xFFFD, into.subspan(made));
        break;
      }
      const std::uint32_t first = pair[big_endian_ ? 0 : 1], second = pair[big_endian_ ? 1 : 0];
      const std::uint32_t unit = first << 8 | second;
      if (high_ != 0) {
        const std::uint32_t high = std::exchange(high_, 0);
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
          made += put(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), into.subspan(made));
          continue;
        }
        made += put(0xFFFD, into.subspan(made));
      }
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        high_ = unit;
        continue;
      }
      made += put(unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit, into.subspan(made));
    }
    if (made == 0 && high_ != 0) {  // a high surrogate that ends the source
      high_ = 0;
      made = put(0xFFFD, into);
    }
    return {made, std::nullopt};
  }

 private:
  // One byte of the source into byte_; bytes 0 at its end.
  Read next_byte() {
    if (!prefix_.empty()) {
      byte_ = prefix_[0];
      prefix_ = prefix_.subspan(1);
      return {1, std::nullopt};
    }
    if (at_ == held_) {
      const auto got = source_.read(block_);
      if (got.error || got.bytes == 0) return got;
      at_ = 0;
      held_ = got.bytes;
    }
    byte_ = block_[at_++];
    return {1, std::nullopt};
  }

  // Puts the UTF-8 bytes of `code` at the start of `out`; returns how many.
  static std::size_t put(std::uint32_t code, std::span<unsigned char> out) {
    if (code < 0x80) {
      out[0] = static_cast<unsigned char>(code);
      return 1;
    }
    const std::size_t size = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    static constexpr unsigned char LEAD[] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (std::size_t i = size; i-- > 1;) {
      out[i] = static_cast<unsigned char>(0x80 | (code & 0x3F));
      code >>= 6;
    }
    out[0] = static_cast<unsigned char>(LEAD[size] | code);
    return size;
  }

  Bytes prefix_;
  bool big_endian_;
  platform::Reader& source_;
  std::array<unsigned char, 4096> block_{};
  std::size_t at_ = 0, held_ = 0;
  unsigned char byte_ = 0;
  std::optional<SystemError> failed_;  // a failed read not yet told
  std::uint32_t high_ = 0;             // a high surrogate that waits for its low one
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
      // UTF-16 with its byte-order mark is read as the text it is.
      if (const unsigned char* b = buffer.data();
          (b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)) {
        if (state.look_for_warnings) flag_converted_source(state);
        Utf16Reader converted({b + 2, held - 2}, b[0] == 0xFE, source);
        return compile_input(state, converted);
      }
    }
    if (std::memchr(buffer.data() + searched, '\n', held - searched) == nullptr) continue;
    const FeedResult fed = compile_complete_lines(state, {buffer.data(), held});
    if (fed.flow == Flow::section_full) return {ReadOutcome::section_full};
    held -= fed.used;
    std::memmove(buffer.data(), buffer.data() + fed.used, held);
  }
}

}  // namespace tarnkey
