// The decompiler's main property: for every key file that the compiler
// writes, the printed source compiles back to the same bytes, and printing
// that again gives the same text.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <variant>

#include "keyfile/dump.h"
#include "keyfile/reader.h"
#include "test_support.h"

namespace tarnkey {
namespace {

using testing::compile_to_key_file;
using testing::Compiled;

std::string dump_of(const std::string& key_file) {
  const auto result = read_key_file(bytes_of(key_file));
  if (const auto* error = std::get_if<ReadError>(&result)) {
    ADD_FAILURE() << "offset " << error->offset << ": " << error->message;
    return {};
  }
  return format_source(std::get<KeyFileContents>(result));
}

void expect_round_trip(const std::string& source) {
  const std::string key_file = compile_to_key_file(source);
  const std::string text = dump_of(key_file);
  EXPECT_EQ(compile_to_key_file(text), key_file) << "source:\n" << source << "dump:\n" << text;
  EXPECT_EQ(dump_of(compile_to_key_file(text)), text);
}

TEST(RoundTrip, WorkedExamples) {
  const char* sources[] = {
      "",
      "q quit\n#env\nA=b\n",
      "q quit\n\\e[A back-line\n^X^V examine foo\nx noaction\n",
      "#line-edit\n\\e[D left\nend end\n#command\nend end\n",
      "x examine  a b  \n\\  quit\nx examine foo # note\n",
      "#env\nA = b\nA=\nA=b c  \nA=\\e\nA\\ B=1\nA\\==1\n#stop\n",
      "#stop\n#line-edit\n#stop\n#env\n#stop\n",
      "a^\\ quit\n\\#\\^\\\\ quit\n\\177\\200\\377 quit\n\xE9 quit\n",
      "x examine \\  lead and trail \\ \n#env\nV=\\ \\ \nW=\\  x \nE==\n",
  };
  for (const char* source : sources) expect_round_trip(source);
}

// What a person reads: UTF-8 characters as they are, and everything else
// that a terminal could act on, or that is no character, escaped.
TEST(Dump, PrintsCharactersAndEscapesTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"#env\nNAME=Jos\xC3\xA9\n", "NAME=Jos\xC3\xA9"},
      {"#env\nEURO=\xE2\x82\xAC 5\n", "EURO=\xE2\x82\xAC 5"},
      {"#env\nLATIN1=Jos\xE9\n", "LATIN1=Jos\\351"},
      {"#env\nC1=\xC2\x9B"
       "1m\n",
       "C1=\\302\\2331m"},
      {"#env\nCUT=\xE2\x82\n", "CUT=\\342\\202"},
      {"#env\nCTRL=\\e[1m^A\\177\n", "CTRL=\\e[1m^A\\177"},
      // A no-break space looks like a blank, and is none.
      {"#env\nNBSP=1\u00A0\n", "NBSP=1\\302\\240"},
  };
  for (const auto& [source, line] : cases) {
    const std::string text = dump_of(compile_to_key_file(source));
    EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << text;
    expect_round_trip(source);
  }
}

TEST(RoundTrip, ExampleSource) {
  std::ifstream in(EXAMPLE_SOURCE, std::ios::binary);
  const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(source.empty());
  expect_round_trip(source);
}

TEST(RoundTrip, FullSections) {
  std::string full_variable = "#env\nA=";
  for (int i = 0; i < 496; ++i) full_variable += i % 2 ? "\\ " : "\\377";
  full_variable += "\n";
  std::string full_stops;
  for (int i = 0; i < 250; ++i) full_stops += "#stop\n";
  for (const std::string& source : {full_variable, full_stops, "#line-edit\n" + full_stops}) {
    const std::string key_file = compile_to_key_file(source);
    ASSERT_GE(key_file.size(), 517u);
    expect_round_trip(source);
  }
}

// Random sources built from every form of character, both lists, extra
// texts with inner and outer blanks, variables and stop entries.
class SourceGenerator {
 public:
  explicit SourceGenerator(unsigned seed) : random_(seed) {}

  std::string source() {
    std::string text;
    const int lines = pick(1, 30);
    SectionId current = SectionId::command;
    for (int i = 0; i < lines; ++i) {
      switch (pick(0, 9)) {
        case 0:
          current = ALL_SECTIONS[static_cast<std::size_t>(pick(0, 2))];
          text += current == SectionId::command     ? "#command\n"
                  : current == SectionId::line_edit ? "#line-edit\n"
                                                    : "#env\n";
          break;
        case 1:
          text += "#stop\n";
          break;
        case 2:
          text += "  # a comment\n\n";
          break;
        default:
          text += current == SectionId::variable ? variable_line() : binding_line(current);
      }
    }
    return text;
  }

 private:
  // From the generator's own numbers, which the standard fixes, so that
  // every standard library and processor makes the same sources.
  int pick(int low, int high) {
    return low + static_cast<int>(random_() % static_cast<std::uint32_t>(high - low + 1));
  }

  // One source character that is neither a blank nor "=": for a key, one
  // that compiles to one byte, so that the key keeps its length.
  std::string character(bool one_byte = false) {
    static constexpr const char* one_byte_forms[] = {
        "a",    "Z",   "0",   "~",   "=",    "\\e",   "\\t",  "\\n",   "\\r",   "\\b", "^A",
        "^[",   "^?",  "^\\", "^^",  "^_",   "\\101", "\\1",  "\\377", "\\200", "\\ ", "\\#",
        "\\\\", "\\^", "\\=", "\\q", "\xE9", "\x7F",  "\x01", "'",     "\"",    "^z",
    };
    // UTF-8: printable characters, a C1 control, a cut sequence.
    static constexpr const char* utf8_forms[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                                 "\xC2\x85", "\xE2\x82"};
    const int one = static_cast<int>(std::size(one_byte_forms));
    const int form = pick(0, one + (one_byte ? 0 : static_cast<int>(std::size(utf8_forms))) - 1);
    return form < one ? one_byte_forms[form] : utf8_forms[form - one];
  }

  std::string run(int low, int high, bool blanks) {
    std::string text;
    const int count = pick(low, high);
    for (int i = 0; i < count; ++i) text += blanks && pick(0, 3) == 0 ? " " : character();
    return text;
  }

  std::string binding_line(SectionId section) {
    std::string key;
    const int count = pick(1, MAX_KEY_CHARS);
    for (int i = 0; i < count; ++i) key += character(true);
    const auto actions = section_of(section).actions;
    std::string line = key;
    line.append(static_cast<std::size_t>(pick(1, 3)), ' ');
    line.append(
        actions[static_cast<std::size_t>(pick(0, static_cast<int>(actions.size()) - 1))].name);
    if (pick(0, 2) == 0) {
      line += ' ';
      line += character();
      line += run(0, 8, true);
      if (pick(0, 1)) line += "  ";
    }
    line += '\n';
    return line;
  }

  std::string variable_line() {
    std::string name;
    const int count = pick(1, 8);
    for (int i = 0; i < count; ++i) {
      std::string c = character();
      if (c == "=") c = "\\=";
      name += c;
    }
    name += pick(0, 1) ? " = " : "=";
    name += run(0, 10, true);
    name += '\n';
    return name;
  }

  std::mt19937 random_;
};

// FNV-1a, 64 bits: a digest that is the same on every processor.
std::uint64_t digest(std::uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
  return hash;
}

// Every build compiles the generated sources to the same key files and
// prints them as the same text, byte for byte: the digest of them all is
// the one the x86-64 Linux build gives.
TEST(RoundTrip, GeneratedSources) {
  int tested = 0;
  std::uint64_t all = 0xCBF29CE484222325u;
  for (unsigned seed = 1; seed <= 400; ++seed) {
    const std::string source = SourceGenerator(seed).source();
    Compiled compiled(source);
    if (compiled.flow == Flow::section_full) continue;  // too big to be a key file
    ASSERT_EQ(compiled.messages.text(), "") << source;
    expect_round_trip(source);
    const std::string key_file = compile_to_key_file(source);
    all = digest(digest(all, key_file), dump_of(key_file));
    ++tested;
  }
  EXPECT_GT(tested, 300);
  EXPECT_EQ(all, 0xF1A54E7433438037u) << std::hex << all;
}

}  // namespace
}  // namespace tarnkey
