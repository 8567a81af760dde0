// The key file writer: layout, length fields and the order of sections.
#include "keyfile/writer.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace tarnkey {
namespace {

using testing::Compiled;
using testing::hex;

std::string key_file_hex(std::string_view source) {
  return hex(testing::compile_to_key_file(source));
}

TEST(WriteKeyFile, WritesTheLayout) {
  // With no entries, each section still has its letter and a two-byte length of zero, between the
  // four opening bytes and the closing four.
  EXPECT_EQ(key_file_hex(""), "00 4D 2B 47 63 00 00 65 00 00 76 00 00 78 45 6E 64");
  EXPECT_EQ(key_file_hex("q quit\n#env\nA=b\n"),
            "00 4D 2B 47 63 03 00 71 00 18 65 00 00 76 05 00 41 00 81 62 00 78 45 6E 64");
  // The file order is command, line-edit, variable whatever the source's.
  EXPECT_EQ(key_file_hex("#env\nA=b\n#line-edit\nx up\n#command\nq quit\n"),
            "00 4D 2B 47 63 03 00 71 00 18 65 03 00 78 00 0D 76 05 00 41 00 81 62 00 78 45 6E "
            "64");
}

TEST(WriteKeyFile, FullSectionHasLength500) {
  std::string source;
  // A stop entry is two bytes, an empty key's 00 and its action code, so 250 of them fill the 500
  // bytes of SECTION_CAPACITY exactly.
  for (int i = 0; i < 250; ++i) source += "#stop\n";
  Compiled compiled(source);
  KeyFileImage image;
  write_key_file(section_bytes(compiled.state), image);
  // The 500 entry bytes and the 17 that an empty file has.
  ASSERT_EQ(image.bytes().size(), 517u);
  // Offset 4 is the command section's letter, then its length: 0x34 + 7 * 64 = 500.
  EXPECT_EQ(hex(image.bytes().subspan(4, 3)), "63 34 07");
}

TEST(WriteLength, EncodesBase64LowDigitFirst) {
  // 100 is 36 + 1 * 64, so 24 01; 4095 is the largest value two digits hold.
  const std::pair<std::size_t, std::string> cases[] = {
      {0, "00 00"}, {63, "3F 00"}, {64, "00 01"}, {100, "24 01"}, {500, "34 07"}, {4095, "3F 3F"}};
  for (const auto& [value, bytes] : cases) {
    KeyFileImage image;
    write_length(image, value);
    EXPECT_EQ(hex(image.bytes()), bytes) << value;
  }
}

}  // namespace
}  // namespace tarnkey
