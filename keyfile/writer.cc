/*
 * Builds a key file by appending its parts to a fixed-size image in file order. write_key_file
 * clears the image first, so one image can serve several files.
 */
#include "keyfile/writer.h"

#include <cstring>

#include "vocabulary/sections.h"

namespace tarnkey {

// Does not test for room: the fixed bytes and three full sections exactly fill KEY_FILE_MAX_SIZE.
void KeyFileImage::write_bytes(Bytes data) {
  std::memcpy(bytes_.data() + size_, data.data(), data.size());
  size_ += data.size();
}

void write_length(KeyFileImage& image, std::size_t value) {
  // 1000 becomes 40 and 15, as 15 * 64 + 40 = 1000.
  const std::array<unsigned char, 2> field{static_cast<unsigned char>(value & 63),
                                           static_cast<unsigned char>(value >> 6)};
  image.write_bytes(field);
}

void write_key_file(const SectionBytes& sections, KeyFileImage& image) {
  image.clear();
  image.write_bytes(KEY_FILE_MAGIC);
  for (SectionId id : ALL_SECTIONS) {
    const unsigned char code = section_of(id).code;
    const Bytes bytes = sections[static_cast<std::size_t>(id)];
    image.write_bytes({&code, 1});
    write_length(image, bytes.size());
    image.write_bytes(bytes);
  }
  image.write_bytes({&NO_MORE_SECTIONS, 1});
  image.write_bytes(KEY_FILE_END_MARK);
}

}  // namespace tarnkey
