// Turns the sections of a finished compilation into the bytes of a key file
// (layout in keyfile/format.h). The bytes are built in memory; putting them
// into a file is the caller's job. Nothing here fails: a section holds at
// most SECTION_CAPACITY bytes, which a length field always holds.
#pragma once

#include <array>
#include <cstddef>

#include "keyfile/format.h"
#include "vocabulary/bytes.h"

namespace tarnkey {

/// A key file in memory.
class KeyFileImage {
 public:
  Bytes bytes() const { return {bytes_.data(), size_}; }

  /// Appends bytes. The image has room for the largest key file, which is
  /// all that write_key_file can write.
  void write_bytes(Bytes data);
  void clear() { size_ = 0; }

 private:
  std::array<unsigned char, KEY_FILE_MAX_SIZE> bytes_;  // only the first size_ are set
  std::size_t size_ = 0;
};

/// The bytes of the command, the line-edit and the variable section, in
/// that order; each at most SECTION_CAPACITY bytes.
using SectionBytes = std::array<Bytes, 3>;

/// Appends `value`, below LENGTH_LIMIT, as a two-byte length field.
void write_length(KeyFileImage& image, std::size_t value);

/// Replaces the image's bytes with the magic number, the three sections in
/// the order command, line-edit, variable, and the end mark.
void write_key_file(const SectionBytes& sections, KeyFileImage& image);

}  // namespace tarnkey
