#include "keyfile/writer.h"

#include <charconv>
#include <cstring>

namespace tarnkey {

void KeyFileImage::write_bytes(std::span<const unsigned char> data) {
  // Sections hold at most SECTION_CAPACITY bytes each, so the three of them
  // with their frame never pass KEY_FILE_MAX_SIZE.
  std::memcpy(bytes_.data() + size_, data.data(), data.size());
  size_ += data.size();
}

bool write_length(KeyFileImage& image, std::size_t value, MessageSink& sink) {
  if (value >= static_cast<std::size_t>(LENGTH_LIMIT)) {
    char number[24];
    sink.write("error: integer too big (");
    sink.write({number, std::to_chars(number, number + sizeof number, value).ptr});
    sink.write(" > ");
    sink.write({number, std::to_chars(number, number + sizeof number, LENGTH_LIMIT).ptr});
    sink.write(")\n");
    return false;
  }
  const std::array<unsigned char, 2> field{static_cast<unsigned char>(value & 63),
                                           static_cast<unsigned char>(value >> 6)};
  image.write_bytes(field);
  return true;
}

bool write_key_file(const ParserState& state, KeyFileImage& image, MessageSink& sink) {
  image.clear();
  image.write_bytes(KEY_FILE_MAGIC);
  for (SectionId id : ALL_SECTIONS) {
    const unsigned char code = section_code(id);
    const std::span<const unsigned char> bytes = state.section(id).bytes();
    image.write_bytes({&code, 1});
    if (!write_length(image, bytes.size(), sink)) return false;
    image.write_bytes(bytes);
  }
  image.write_bytes({&NO_MORE_SECTIONS, 1});
  image.write_bytes(KEY_FILE_END_MARK);
  return true;
}

}  // namespace tarnkey
