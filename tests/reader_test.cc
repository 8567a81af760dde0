// The key file reader: what it refuses, where, and with which message.
#include "keyfile/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "test_support.h"

namespace tarnkey {
namespace {

using testing::compile_to_key_file;

// The result holds either the contents or an error. The tests check which with holds_alternative
// first, since std::get throws on the wrong one.
std::variant<KeyFileContents, ReadError> read(const std::string& file) {
  return read_key_file(bytes_of(file));
}

// 00 4D 2B 47 | 63 03 00 | 71 00 18 | 65 03 00 | 78 00 0D | 76 05 00 |
// 41 00 81 62 00 | 78 45 6E 64 (offsets 0-27)
const std::string SMALL = "q quit\n#line-edit\nx up\n#env\nA=b\n";

// Follows one source through the compiler and the reader, with each kind of entry in it: a plain
// binding, one with an extra text, a stop, and variables with and without a value.
TEST(ReadKeyFile, DecodesEntries) {
  const std::string file =
      compile_to_key_file("q quit\nx examine a b \n#stop\n#line-edit\n^[ up\n#env\nA=\nB=c\n");
  const auto result = read(file);
  ASSERT_TRUE(std::holds_alternative<KeyFileContents>(result));
  const auto& contents = std::get<KeyFileContents>(result);
  const auto& command = contents.section(SectionId::command);
  // Fatal on a wrong size, because the entries are indexed directly below.
  ASSERT_EQ(command.size(), 3u);
  const auto& quit = std::get<BindingEntry>(command[0]);
  EXPECT_EQ(testing::hex(quit.key), "71");
  // 24 is the 0x18 that stands after the key in the bytes of SMALL.
  EXPECT_EQ(quit.action, 24);
  EXPECT_FALSE(quit.extra);
  const auto& examine = std::get<BindingEntry>(command[1]);
  // The action comes back as the plain code 9, and the extra text is reported separately.
  EXPECT_EQ(examine.action, 9);
  ASSERT_TRUE(examine.extra);
  // The blank before the line end belongs to the text: "a b " is four bytes, not three.
  EXPECT_EQ(testing::hex(*examine.extra), "61 20 62 20");
  EXPECT_TRUE(std::holds_alternative<StopEntry>(command[2]));
  EXPECT_EQ(std::get<BindingEntry>(contents.section(SectionId::line_edit)[0]).action, 13);
  const auto& variables = contents.section(SectionId::variable);
  ASSERT_EQ(variables.size(), 2u);
  // "A=" is a variable with an empty value, which still counts as an entry.
  EXPECT_EQ(std::get<VariableEntry>(variables[0]).value.size(), 0u);
  EXPECT_EQ(testing::hex(std::get<VariableEntry>(variables[1]).name), "42");
}

// Every cut of a valid file is refused, at an offset inside the file.
TEST(ReadKeyFile, RefusesEveryTruncation) {
  const std::string file = compile_to_key_file(
      "q quit\nx examine foo\n#stop\n#line-edit\n\\e[D left\n#env\nA=b\nEMPTY=\n");
  // Stops one short of the full size, since the whole file is valid. Size 0 is the empty file.
  for (std::size_t size = 0; size < file.size(); ++size) {
    const auto result = read(file.substr(0, size));
    ASSERT_TRUE(std::holds_alternative<ReadError>(result)) << size;
    // An offset equal to the size is allowed: it names the place just past the last byte, where
    // the missing one was expected.
    EXPECT_LE(std::get<ReadError>(result).offset, size) << size;
  }
  EXPECT_EQ(std::get<ReadError>(read("")).message,
            "expected the magic number (00 4D 2B 47), found the end of the file");
  // Six bytes are the four of the magic number, the section code and the first length byte, so the
  // cut falls between the two length bytes.
  EXPECT_EQ(std::get<ReadError>(read(file.substr(0, 6))).message,
            "expected the two bytes of the length of section 'c', found the end of the file");
}

// One row of the table below: a single byte changed in an otherwise valid file, and the error that
// must follow.
struct Damage {
  std::string source;  // compiled, then damaged
  std::size_t at;      // the byte replaced; npos appends one
  // In an action code, bit 0x80 announces an extra text. 0x98 is thus quit (0x18) with a text that
  // the section has no room for.
  unsigned char value;
  // Often differs from `at`, because an error may be reported at the start of its field or where
  // the reader ran out: changing byte 1 spoils the magic number, which is reported at 0.
  std::size_t offset;  // the offset reported
  std::string message;
};

TEST(ReadKeyFile, NamesEachDamagedField) {
  const std::size_t end = std::string::npos;
  // A section length is two base-64 digits, the low one first, so 03 08 means 3 + 8 * 64 = 515,
  // over the limit of 500, and 03 01 means 67, while only 21 of the 28 bytes follow offset 6. In
  // the last 17-byte key, the p at 22 is the 16th byte and the action code 0x18 at 23 the 17th;
  // the 0x00 that ends it comes from the #stop entry, which is why the source has one.
  const Damage cases[] = {
      {SMALL, 1, 0x4E, 0, "expected the magic number (00 4D 2B 47), found 00 4E 2B 47"},
      {SMALL, 4, 'C', 4, "expected the code of section 'c' (63), found 43"},
      {SMALL, 10, 'v', 10, "expected the code of section 'e' (65), found 76"},
      {SMALL, 5, 0x43, 5,
       "expected the length of section 'c' to start with a byte below 0x40, found 0x43"},
      {SMALL, 6, 0x40, 6, "expected the second length byte of section 'c' below 0x40, found 0x40"},
      {SMALL, 5, 0x40, 5,
       "expected the length of section 'c' to start with a byte below 0x40, found 0x40"},
      {SMALL, 6, 0x08, 5, "expected section 'c' to hold at most 500 bytes, found a length of 515"},
      {SMALL, 6, 0x01, 5, "expected 67 bytes of section 'c', found the file ending after 21"},
      {SMALL, 8, 'A', 10,
       "expected the 0x00 that ends the key in section 'c', found the end of section 'c'"},
      {SMALL, 9, 0x64, 9, "expected an action code of the command list, found 0x64"},
      {SMALL, 9, 0xE4, 9, "expected an action code of the command list, found 0xE4"},
      {SMALL, 15, 0x18, 15, "expected an action code of the line-edit list, found 0x18"},
      {SMALL, 21, 0x82, 21, "expected the variable mark 0x81 after the name, found 0x82"},
      {SMALL, 19, 0x00, 20,
       "expected the stop code 0x67 after an empty key in section 'v', found 0x00"},
      {SMALL, 23, 'c', 24,
       "expected the 0x00 that ends a value in section 'v', found the end of section 'v'"},
      {SMALL, 24, 'y', 24, "expected the end code 'x' (78), found 79"},
      {SMALL, 27, 'D', 25, "expected the end mark \"End\" (45 6E 64), found 45 6E 44"},
      {SMALL, end, 0, 28, "expected the end of the file, found 1 more byte"},
      {"#stop\n", 8, 0x66, 8,
       "expected the stop code 0x67 after an empty key in section 'c', found 0x66"},
      // A flag without an extra text: x examine foo, with the text cut to nothing.
      {"x examine f\n", 10, 0x00, 10,
       "expected an extra text of at least one byte in section 'c', found 0x00"},
      {"x examine f\n", 11, 'g', 12,
       "expected the 0x00 that ends an extra text in section 'c', found the end of section 'c'"},
      // A key of 17 bytes: abcdefghijklmnop with its 0x00 replaced.
      {"abcdefghijklmnop quit\n#stop\n", 23, 'q', 23,
       "expected the 0x00 that ends the key within 16 bytes, found 0x71"},
      // A key of 17 bytes that a 0x00 ends: abcdefghijklmno, its 0x00 made
      // a p, and the action code after it.
      {"abcdefghijklmno quit\n#stop\n", 22, 'p', 23,
       "expected the 0x00 that ends the key within 16 bytes, found 0x18"},
      {"q quit\n", 9, 0x98, 10,
       "expected the 0x00 that ends an extra text in section 'c', found "
       "the end of section 'c'"},
  };
  for (const Damage& c : cases) {
    // Compiled afresh for each row, so that no damage carries over to the next.
    std::string file = compile_to_key_file(c.source);
    if (c.at == end)
      file += static_cast<char>(c.value);
    else
      file[c.at] = static_cast<char>(c.value);
    const auto result = read(file);
    // Fatal, so the first damaged file that is accepted ends the whole test and the rows after it
    // do not run.
    ASSERT_TRUE(std::holds_alternative<ReadError>(result)) << c.message;
    // A wrong offset or message is only recorded, and the remaining rows still run.
    EXPECT_EQ(std::get<ReadError>(result).offset, c.offset) << c.message;
    EXPECT_EQ(std::get<ReadError>(result).message, c.message);
  }
}

}  // namespace
}  // namespace tarnkey
