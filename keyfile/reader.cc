/*
 * Decodes a key file from front to back in one pass and stops at the first fault. Reader knows
 * what must come next and collects the entries, while its Decoder holds the position and the
 * limit, which read_section narrows to one section and then widens again. A step that fails stores
 * its error through fail and returns false or nullopt, which its callers pass straight up to read.
 * The entries hold spans into the input, not copies of it.
 */
#include "keyfile/reader.h"

#include <algorithm>
#include <cstring>

#include "keyfile/format.h"
#include "vocabulary/formatting.h"

namespace tarnkey {

namespace {

std::string byte_text(unsigned char b) {
  std::string text = "0x";
  append_hex(text, b);
  return text;
}

std::string hex_text(Bytes bytes) {
  std::string text;
  for (unsigned char b : bytes) {
    if (!text.empty()) text += ' ';
    append_hex(text, b);
  }
  return text;
}

// Shows the section's code byte as a character, so the command section reads "section 'c'".
std::string section_name(SectionId id) {
  return std::string("section '") + static_cast<char>(section_of(id).code) + "'";
}

std::string list_name(SectionId id) { return "the " + std::string(section_of(id).name) + " list"; }

// The key file's bytes with a read position; every read is bounds-checked
// against `limit`, the end of the file or of the section being read.
class Decoder {
 public:
  // Starts with the whole file as the limit. peek, next and take do not test the limit themselves:
  // callers ask at_limit, left or find_zero first.
  explicit Decoder(Bytes file) : file_(file), limit_(file.size()) {}

  std::size_t pos() const { return pos_; }
  bool at_limit() const { return pos_ >= limit_; }
  // Unsigned, so it relies on the position never passing the limit.
  std::size_t left() const { return limit_ - pos_; }
  void set_limit(std::size_t limit) { limit_ = limit; }
  unsigned char peek() const { return file_[pos_]; }
  unsigned char next() { return file_[pos_++]; }
  Bytes take(std::size_t n) {
    Bytes taken = file_.subspan(pos_, n);
    pos_ += n;
    return taken;
  }
  /// The offset of the first 0x00 at or after the position and below
  /// pos + max, within the limit; nullopt if there is none.
  std::optional<std::size_t> find_zero(std::size_t max) const {
    // Cutting `max` to what is left before adding keeps the sum from overflowing when `max` is
    // SIZE_MAX.
    const std::size_t end = pos_ + std::min(max, left());
    for (std::size_t i = pos_; i < end; ++i)
      if (file_[i] == 0) return i;
    return std::nullopt;
  }

 private:
  Bytes file_;
  std::size_t pos_ = 0;
  std::size_t limit_;
};

class Reader {
 public:
  explicit Reader(Bytes file) : file_(file), in_(file) {}

  std::variant<KeyFileContents, ReadError> read() {
    if (!expect_fixed(KEY_FILE_MAGIC, "the magic number")) return error_;
    // ALL_SECTIONS sets the order in which the sections must appear in the file.
    for (SectionId id : ALL_SECTIONS)
      if (!read_section(id)) return error_;
    const unsigned char end_code[1] = {NO_MORE_SECTIONS};
    if (!expect_fixed(end_code, "the end code 'x'")) return error_;
    if (!expect_fixed(KEY_FILE_END_MARK, "the end mark \"End\"")) return error_;
    if (!in_.at_limit()) {
      const std::size_t more = in_.left();
      fail(in_.pos(), "expected the end of the file, found " + number_text(more) +
                          (more == 1 ? " more byte" : " more bytes"));
      return error_;
    }
    // The contents are a member, so without the move the entry vectors would be copied. It also
    // leaves this Reader fit for one read only.
    return std::move(contents_);
  }

 private:
  // Returns false so that a check can record its error and give up in one return statement.
  bool fail(std::size_t offset, std::string message) {
    error_ = {offset, std::move(message)};
    return false;
  }

  // Moves the position only on a full match, so an error names the offset where the expected bytes
  // should start. A file holding just 0x00 0x4D gets both bytes quoted, followed by "and the end
  // of the file".
  bool expect_fixed(Bytes expected, const std::string& what) {
    const std::size_t start = in_.pos();
    const std::size_t have = std::min(in_.left(), expected.size());
    const Bytes found = file_.subspan(start, have);
    if (have == expected.size() && std::equal(found.begin(), found.end(), expected.begin())) {
      in_.take(have);
      return true;
    }
    std::string found_text = have == 0 ? "the end of the file" : hex_text(found);
    if (have != 0 && have < expected.size()) found_text += " and the end of the file";
    return fail(start, "expected " + what + " (" + hex_text(expected) + "), found " + found_text);
  }

  bool read_section(SectionId id) {
    const unsigned char code = section_of(id).code;
    if (!expect_fixed({&code, 1}, "the code of " + section_name(id))) return false;

    const std::size_t field_at = in_.pos();
    if (in_.left() < 2)
      return fail(field_at, "expected the two bytes of the length of " + section_name(id) +
                                ", found the end of the file");
    const unsigned char low = in_.next();
    const unsigned char high = in_.next();
    // Each length byte is one base-64 digit, so a value of 64 or more cannot have come from
    // write_length.
    if (low >= 64)
      return fail(field_at, "expected the length of " + section_name(id) +
                                " to start with a byte below 0x40, found " + byte_text(low));
    if (high >= 64)
      return fail(field_at + 1, "expected the second length byte of " + section_name(id) +
                                    " below 0x40, found " + byte_text(high));
    // 0x28 0x0F gives 40 + 64 * 15 = 1000; the largest pair, 63 and 63, gives 4095.
    const std::size_t length = low + 64u * high;
    if (length > SECTION_CAPACITY)
      return fail(field_at, "expected " + section_name(id) + " to hold at most " +
                                number_text(SECTION_CAPACITY) + " bytes, found a length of " +
                                number_text(length));
    // Must come before the limit is set below: a longer length would put the limit past the end of
    // the file and let the entry reads run outside it.
    if (length > in_.left())
      return fail(field_at, "expected " + number_text(length) + " bytes of " + section_name(id) +
                                ", found the file ending after " + number_text(in_.left()));

    const std::size_t end = in_.pos() + length;
    // From here on a missing 0x00 or code is caught at the section's end and cannot be taken from
    // the bytes of the next section.
    in_.set_limit(end);
    std::vector<Entry>& entries = contents_.section(id);
    // Every entry consumes at least its 0x00 and never passes the limit, so the loop ends exactly
    // at the section's end.
    while (!in_.at_limit()) {
      const bool ok =
          id == SectionId::variable ? read_variable(entries, id) : read_binding(entries, id);
      if (!ok) return false;
    }
    // Without this the next expect_fixed would find no bytes left. A failed entry skips it, which
    // does no harm because reading ends there.
    in_.set_limit(file_.size());
    return true;
  }

  // Tests the limit before peeking, so it can word an error at the very end of a section too.
  std::string found_in_section(SectionId id) const {
    return in_.at_limit() ? "the end of " + section_name(id) : byte_text(in_.peek());
  }

  // A stop entry: 0x00 0x67. The caller has seen the 0x00.
  bool read_stop(std::vector<Entry>& entries, SectionId id) {
    in_.next();
    if (in_.at_limit() || in_.peek() != ACTION_STOP)
      return fail(in_.pos(), "expected the stop code 0x67 after an empty key in " +
                                 section_name(id) + ", found " + found_in_section(id));
    in_.next();
    entries.emplace_back(StopEntry{});
    return true;
  }

  // At most `max` bytes, and at least one unless `may_be_empty`, then the
  // 0x00 that ends them, all within the section.
  std::optional<Bytes> read_terminated(SectionId id, const std::string& what, std::size_t max,
                                       bool may_be_empty = false) {
    const std::size_t start = in_.pos();
    // One more than `max`, since the 0x00 may follow a text of full length. SIZE_MAX means no
    // maximum and is passed as it is, because adding one would wrap to 0.
    const auto zero = in_.find_zero(max == SIZE_MAX ? max : max + 1);
    if (!zero) {
      // Tells the two causes apart: the section ran out, or the text is too long. With a `max` of
      // 4 and 10 bytes left, the error names the byte at start + 4, which is still inside the
      // section.
      if (max == SIZE_MAX || in_.left() <= max) {
        fail(start + in_.left(), "expected the 0x00 that ends " + what + " in " + section_name(id) +
                                     ", found the end of " + section_name(id));
      } else {
        fail(start + max, "expected the 0x00 that ends " + what + " within " + number_text(max) +
                              " bytes, found " + byte_text(file_[start + max]));
      }
      return std::nullopt;
    }
    // Keys and variable names never get here empty, as their callers take a leading 0x00 for a
    // stop entry; an extra text can.
    if (*zero == start && !may_be_empty) {
      fail(start,
           "expected " + what + " of at least one byte in " + section_name(id) + ", found 0x00");
      return std::nullopt;
    }
    // The span leaves out the 0x00, which the next call steps over.
    const Bytes bytes = in_.take(*zero - start);
    in_.next();
    return bytes;
  }

  bool read_binding(std::vector<Entry>& entries, SectionId id) {
    // A key has at least one byte, so a leading 0x00 can only begin a stop entry.
    if (in_.peek() == 0) return read_stop(entries, id);
    const auto key = read_terminated(id, "the key", static_cast<std::size_t>(MAX_KEY_CHARS));
    if (!key) return false;
    if (in_.at_limit())
      return fail(in_.pos(),
                  "expected an action code after the key, found the end of " + section_name(id));
    const std::size_t code_at = in_.pos();
    const unsigned char code = in_.next();
    // The flag only says that an extra text follows; the action is looked up without it, while the
    // error below shows the byte as found.
    const auto action = static_cast<unsigned char>(code & ~EXTRA_FLAG);
    // Rejecting unknown codes here is what lets the dump print a name for every action without a
    // failure path.
    if (!find_action_name(section_of(id).actions, action))
      return fail(code_at,
                  "expected an action code of " + list_name(id) + ", found " + byte_text(code));
    BindingEntry entry{*key, action, std::nullopt};
    if ((code & EXTRA_FLAG) != 0) {
      const auto extra = read_terminated(id, "an extra text", SIZE_MAX);
      if (!extra) return false;
      entry.extra = *extra;
    }
    entries.emplace_back(entry);
    return true;
  }

  bool read_variable(std::vector<Entry>& entries, SectionId id) {
    if (in_.peek() == 0) return read_stop(entries, id);
    const auto name = read_terminated(id, "a variable name", SIZE_MAX);
    if (!name) return false;
    if (in_.at_limit() || in_.peek() != VARIABLE_MARK)
      return fail(in_.pos(),
                  "expected the variable mark 0x81 after the name, found " + found_in_section(id));
    in_.next();
    // Unlike a name, a value may be empty: its 0x00 then directly follows the mark.
    const auto value = read_terminated(id, "a value", SIZE_MAX, true);
    if (!value) return false;
    entries.emplace_back(VariableEntry{*name, *value});
    return true;
  }

  Bytes file_;
  Decoder in_;
  KeyFileContents contents_;
  ReadError error_;
};

}  // namespace

// The Reader is gone when this returns, but the result stays valid as long as the bytes behind
// `file` do.
std::variant<KeyFileContents, ReadError> read_key_file(Bytes file) { return Reader(file).read(); }

}  // namespace tarnkey
