// The tarnkey program end to end: real files, environment, standard input,
// exit status, messages and the key file's bytes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>

#include "programs.h"
#include "run_program.h"
#include "test_support.h"

namespace tarnkey {
namespace {

using testing::file_exists;
using testing::hex;
using testing::OLD_KEY_FILE;
using testing::read_file;
using testing::run_tarnkey;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

const std::string USAGE = "usage: tarnkey [-o output] [input]\n";
// The tests compare this with the output for an empty source: 17 bytes in the notation hex()
// gives, two capital digits each with a space between. The file for the single line "q quit" below
// has 20, so that binding costs 3 bytes, a sum LongLinesAndCrlfLineEnds relies on.
const std::string EMPTY_KEY_FILE = "00 4D 2B 47 63 00 00 65 00 00 76 00 00 78 45 6E 64";
const std::string QUIT_KEY_FILE = "00 4D 2B 47 63 03 00 71 00 18 65 00 00 76 00 00 78 45 6E 64";

// GoogleTest builds a new fixture object for each test, so every TEST_F starts with its own empty
// directory and path() names files inside it.
class Program : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path(const std::string& name) const { return dir / name; }
};

// One case of tests/command_line.txt, which the Windows build's tests read
// too.
struct CommandLineCase {
  // Split on white space, so a row of the table cannot express an empty argument or one that holds
  // a space.
  std::vector<std::string> args;
  int status;
  std::string out, err;
  std::string written;  // the file that must hold the key file, if any
};

// Reads rows of five fields split by '|': arguments, status, standard output, standard error,
// written file. Empty lines and lines starting with '#' are skipped. Only the two output fields go
// through expand(), so marks in the others stay as they are.
std::vector<CommandLineCase> command_line_cases() {
  // Each mark is replaced until none is left, searching from the start every time, so a value must
  // never contain its own mark or the loop would not end. USAGE is fine here: it holds a real
  // newline, not the two characters backslash and n.
  const auto expand = [](std::string text) {
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"\\n", "\n"},
                                      {"{usage}", USAGE},
                                      {"{version}", TARNKEY_VERSION}})
      for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, mark.size(), value);
    return text;
  };
  std::vector<CommandLineCase> cases;
  std::istringstream table(read_file(std::string(PROJECT_SOURCE_DIR) + "/tests/command_line.txt"));
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, '|');) fields.push_back(field);
    // std::getline gives no last empty field when a row ends in the separator: "-h|0|x||" yields
    // only four fields, and this adds the fifth. Without it every row with no written file would
    // fail the count below.
    if (line.back() == '|') fields.emplace_back();
    // ASSERT_EQ cannot be used here because it returns without a value. The test goes on after a
    // wrong count, and the resize keeps the indexes up to 4 in range.
    EXPECT_EQ(fields.size(), 5u) << line;
    fields.resize(5);
    CommandLineCase c{{}, std::stoi(fields[1]), expand(fields[2]), expand(fields[3]), fields[4]};
    std::istringstream words(fields[0]);
    for (std::string word; words >> word;) c.args.push_back(word);
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(CommandLine, EveryCaseOfTheTable) {
  const std::vector<CommandLineCase> cases = command_line_cases();
  // A table that came back empty or cut short would let the loop pass while checking little or
  // nothing.
  ASSERT_GE(cases.size(), 20u);
  for (const CommandLineCase& c : cases) {
    // A fresh directory for each case, so that a file written by one cannot show up in the listing
    // of the next.
    TempDir dir;
    write_file(dir / "src", "q quit\n");
    write_file(dir / "tarnkey.ini", "q quit\n");
    // HOME and the current directory are the same place, so default names and relative names both
    // land where the listing below sees them.
    RunResult r = run_tarnkey({.args = c.args, .env = {"HOME=" + dir.path()}, .cwd = dir.path()});
    const std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_EQ(r.out, c.out) << what;
    EXPECT_EQ(r.err, c.err) << what;
    // The whole listing is compared, so a stray or missing file fails the case as well. The list
    // is kept sorted because the comparison depends on order.
    std::vector<std::string> left = {"src", "tarnkey.ini"};
    if (!c.written.empty()) {
      EXPECT_EQ(hex(read_file(dir / c.written)), QUIT_KEY_FILE) << what;
      left.push_back(c.written);
      std::sort(left.begin(), left.end());
    }
    EXPECT_EQ(dir.entries(), left) << what;
  }
}

TEST_F(Program, HelpNamesEveryOptionAndTheManual) {
  RunResult help = run_tarnkey({.args = {"-h"}});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with(USAGE)) << help.out;
  for (const char* word : {"-o output", "-c ", "-W ", "-V, --version", "-h, --help", "$HOME",
                           "$INIT", "$TARNKEY", "tarnkey(1)", "tarnkey(5)"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  // An input name after the option changes nothing: the same help is printed.
  EXPECT_EQ(run_tarnkey({.args = {"--help", "src"}}).out, help.out);
}

TEST_F(Program, ReadsStandardInput) {
  RunResult r = run_tarnkey({.args = {"-o", path("out"), "-"}, .input = "q quit\n"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(hex(read_file(path("out"))), QUIT_KEY_FILE);
}

TEST_F(Program, DefaultFilesFollowHomeThenInit) {
  TempDir init;
  write_file(init / "tarnkey.ini", "");
  // The -o option leaves only the source to be found by default. HOME is present but empty, and
  // the search must then move on to INIT. The second run gives the source instead, so it is the
  // key file's default name, tarn.ini, that is looked up there.
  RunResult r = run_tarnkey({.args = {"-o", path("out")}, .env = {"HOME=", "INIT=" + init.path()}});
  EXPECT_EQ(r.status, 0) << r.err;
  r = run_tarnkey({.args = {init / "tarnkey.ini"}, .env = {"INIT=" + init.path()}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(hex(read_file(init / "tarn.ini")), EMPTY_KEY_FILE);
}

TEST_F(Program, WithoutHomeUsesTheCurrentDirectoryAndWarnsEachTime) {
  write_file(path("tarnkey.ini"), "q quit\n");
  const std::string warning = "cannot find $HOME - using current directory\n";
  RunResult r = run_tarnkey({.args = {"-o", path("out")}, .env = {}, .cwd = dir.path()});
  EXPECT_EQ(r.status, 0);
  // Comparing the whole text also checks that the warning is printed once in a run, not once for
  // each name looked up.
  EXPECT_EQ(r.err, warning);
  std::remove(path("out").c_str());
  // Both defaults are needed when the source is read from standard input.
  r = run_tarnkey({.args = {"-"}, .env = {"HOME=", "INIT="}, .input = "", .cwd = dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, warning);
  EXPECT_EQ(hex(read_file(path("tarn.ini"))), EMPTY_KEY_FILE);
}

TEST_F(Program, TarnkeyVariableNamesTheKeyFile) {
  write_file(path("src"), "q quit\n");
  RunResult r =
      run_tarnkey({.args = {"src"}, .env = {"TARNKEY=" + path("named")}, .cwd = dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(hex(read_file(path("named"))), QUIT_KEY_FILE);
  // -o wins over the variable.
  r = run_tarnkey({.args = {"-o", "o", "src"}, .env = {"TARNKEY=x"}, .cwd = dir.path()});
  EXPECT_EQ(r.status, 0);
  // The relative name x would land in the current directory, which is this one, so its absence
  // shows that the variable was not used.
  EXPECT_FALSE(file_exists(path("x")));
  // An empty value is a name too, and one that cannot be opened.
  r = run_tarnkey({.args = {"src"}, .env = {"TARNKEY="}, .cwd = dir.path()});
  EXPECT_EQ(r.status, 1);
  // With an empty name the message has no "name: " in front, unlike the other failures to open a
  // file.
  EXPECT_EQ(r.err, "No such file or directory\n");
}

TEST_F(Program, ErrorsLeaveTheOldKeyFileUntouched) {
  write_file(path("out"), "old bytes");
  write_file(path("src"), "q quit\nq\n#line-edit\nq quit\n#env\nA\n");
  RunResult r = run_tarnkey({.args = {"-o", path("out"), path("src")}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "line 2: missing action\nline 4: unknown action\nline 6: missing =\n"
            "3 errors; no output produced\n");
  EXPECT_EQ(read_file(path("out")), "old bytes");
}

TEST_F(Program, FullSectionEndsTheRunAtOnce) {
  std::string source = "q\n";
  for (int i = 0; i < 251; ++i) source += "#stop\n";
  write_file(path("src"), source);
  RunResult r = run_tarnkey({.args = {"-o", path("out"), path("src")}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "line 1: missing action\nline 251: too many commands\n");
  EXPECT_FALSE(file_exists(path("out")));
}

TEST_F(Program, SourceThatCannotBeOpened) {
  RunResult r = run_tarnkey({.args = {path("missing")}});
  EXPECT_EQ(r.status, 1);
  // The usage text follows when the source cannot be opened; a failed read or a failed output file
  // gives the message alone.
  EXPECT_EQ(r.err, path("missing") + ": No such file or directory\n" + USAGE);
  // A message longer than the buffer of standard error is written whole.
  const std::string long_name(70000, 'a');
  // The name is far beyond the 4096 bytes Linux allows for a path, so opening fails on its length
  // and no such file has to exist.
  r = run_tarnkey({.args = {"-o", path("out"), long_name}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, long_name + ": File name too long\n" + USAGE);
  EXPECT_FALSE(file_exists(path("out")));
}

// A name that holds control characters reaches the terminal with them
// shown, in the notation of the source's own display (^J, ^[, \233), so
// that a crafted name can neither paint the terminal nor fake a line; a
// name without them is printed as it is, UTF-8 and tabs too.
TEST_F(Program, ControlCharactersOfANameAreShown) {
  // The name holds a newline and an escape sequence that sets a colour. The file must not exist
  // yet, since the cases below expect it to be missing.
  const std::string crafted = dir / "a\nb\x1b[31mRED";
  const std::string shown = dir / "a^Jb^[[31mRED";
  write_file(path("src"), "q quit\n");
  // dump picks the program to run. The byte \x9b is 155, octal 233, hence \233 in the expected
  // text. The last case has a lone \xe9, which is not valid UTF-8 but is no control character, so
  // it is printed unchanged.
  const struct {
    std::vector<std::string> args;
    bool dump = false;
    std::string err;
  } cases[] = {
      {{"-o", crafted + "/k", path("src")}, false, shown + "/k: No such file or directory\n"},
      {{crafted}, false, shown + ": No such file or directory\n" + USAGE},
      {{"-W", "-c", crafted}, false, shown + ": No such file or directory\n" + USAGE},
      {{crafted + "\x9b"}, true, shown + "\\233: No such file or directory\n"},
      {{"-o", dir / "caf\xc3\xa9\t\xe9/k", path("src")},
       false,
       dir / "caf\xc3\xa9\t\xe9/k: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    const RunResult r =
        c.dump ? testing::run_tarnkey_dump({.args = c.args}) : run_tarnkey({.args = c.args});
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
#ifdef TARNKEY_LSP_BINARY
  const testing::Command format =
      testing::program_command(TARNKEY_LSP_BINARY, {"--format", crafted});
  const RunResult formatted = testing::run_program(format.binary, {.args = format.args});
  EXPECT_EQ(formatted.err, "tarnkey-lsp: " + shown + ": No such file or directory\n");
#endif
  // A source of that name: its findings and closing line with -W.
  write_file(crafted, "q quitx\n");
  // The source exists from here on, so the message now comes from compiling it, not from opening
  // it.
  const RunResult r = run_tarnkey({.args = {"-W", "-o", crafted + ".key", crafted}});
  EXPECT_EQ(r.status, 1);
  // In 1:3 the 3 is the column: quitx starts at the third character of "q quitx".
  EXPECT_TRUE(r.err.starts_with(shown + ":1:3: error: unknown action 'quitx'")) << r.err;
  EXPECT_TRUE(r.err.ends_with("\n" + shown + ": 1 error, 0 warnings; no key file written\n"))
      << r.err;
}

// Reading a directory fails; it must not compile as an empty source.
TEST_F(Program, ReadErrorsAreErrors) {
  // Linux lets a directory be opened for reading and fails only at the first read, so this takes a
  // different path from a missing source, and no usage text follows.
  RunResult r = run_tarnkey({.args = {"-o", path("out"), dir.path()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, dir.path() + ": Is a directory\n");
  EXPECT_FALSE(file_exists(path("out")));
  // Standard input is the directory itself here; the message names the source "-", as it was
  // given.
  r = run_tarnkey({.args = {"-o", path("out"), "-"}, .stdin_path = dir.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "-: Is a directory\n");
  EXPECT_FALSE(file_exists(path("out")));
  // An old key file stays as it was.
  write_file(path("out"), OLD_KEY_FILE);
  r = run_tarnkey({.args = {"-o", path("out"), dir.path()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(path("out")), OLD_KEY_FILE);
  // The listing also shows that no temporary file is left beside the old key file.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out"});
}

// A read that fails after the first block of a long source: the findings
// of the lines read before it are given, then the error, whether the source
// is UTF-8 or UTF-16 that is converted as it is read.
TEST_F(Program, FindingsBeforeAFailedReadAreGivenInEachEncoding) {
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  std::string text = "q qiut\n";
  // Each line is 41 bytes, so the text is about 410,000 bytes and its UTF-16 form about twice
  // that, enough to need a second read.
  for (int i = 0; i < 10000; ++i) text += "# a comment, read in more than one block\n";
  // These two bytes are the little-endian byte order mark. Following each character with a zero
  // byte is correct UTF-16 only because the text is plain ASCII.
  std::string utf16 = "\xff\xfe";
  for (const char c : text) utf16 += {c, '\0'};
  for (const auto& [name, bytes] : {std::pair{"utf-8", text}, std::pair{"utf-16", utf16}}) {
    write_file(path(name), bytes);
    // The -P option limits tracing to calls on the source, so when=2 counts its reads and not
    // those of the program's start. The trace goes to /dev/null to keep it out of standard error,
    // which is compared whole.
    const RunResult r = testing::run_program(
        "/usr/bin/strace", {.args = {"-f", "-o", "/dev/null", "-P", path(name), "-e",
                                     "inject=" + testing::injection("read:error=EIO:when=2"),
                                     TARNKEY_BINARY, "-c", path(name)},
                            .env = {"ASAN_OPTIONS=detect_leaks=0"}});  // no leak checker traced
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.err, "line 1: unknown action\n" + path(name) + ": Input/output error\n") << name;
  }
}

TEST_F(Program, WriteErrorsAreErrors) {
  write_file(path("src"), "q quit\n");
  // /dev/full opens normally and fails on writing, while the second run fails at opening, so both
  // stages are covered.
  RunResult r = run_tarnkey({.args = {"-o", "/dev/full", path("src")}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "/dev/full: No space left on device\n");
  r = run_tarnkey({.args = {"-o", path("no/such/dir"), path("src")}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, path("no/such/dir") + ": No such file or directory\n");
}

TEST_F(Program, LongLinesAndCrlfLineEnds) {
  // The long comment ends in text that resembles a binding, so a reader that cut the line into
  // pieces would take the tail for a line of its own and change the key file or report an error.
  const std::string lf =
      "# " + std::string(300, 'c') + " x quit\nq quit\n#env\nV=" + std::string(300, 'v') + "\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  write_file(path("lf"), lf);
  write_file(path("crlf"), crlf);
  ASSERT_EQ(run_tarnkey({.args = {"-o", path("lf.key"), path("lf")}}).status, 0);
  ASSERT_EQ(run_tarnkey({.args = {"-o", path("crlf.key"), path("crlf")}}).status, 0);
  const std::string key = read_file(path("lf.key"));
  // 17 bytes for an empty key file, 3 for the binding of q, and 304 for the variable, whose text
  // "V=" and 300 letters takes 302 of them.
  EXPECT_EQ(key.size(), 17u + 3u + 304u);
  EXPECT_EQ(key, read_file(path("crlf.key")));

  // An error after a long line keeps its true line number.
  write_file(path("bad"), "# " + std::string(300, 'c') + "\nq\n");
  RunResult r = run_tarnkey({.args = {"-o", path("bad.key"), path("bad")}});
  // The plain closing line says "1 errors" even for one; the form printed with -W says "1 error".
  EXPECT_EQ(r.err, "line 2: missing action\n1 errors; no output produced\n");
}

TEST_F(Program, NullCharactersAreReported) {
  write_file(path("src"), std::string("a\0b quit\n^@ quit\n#env\nA=\\0\\000\n", 31));
  RunResult r = run_tarnkey({.args = {"-o", path("out"), path("src")}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "line 1: null character\nline 2: null character\nline 4: null character\n"
            "line 4: null character\n4 errors; no output produced\n");
  EXPECT_FALSE(file_exists(path("out")));
}

#ifndef TARNKEY_SANITIZED
// Left out of sanitizer builds, since a sanitizer such as AddressSanitizer reserves far more
// address space than the limit set here.
TEST_F(Program, OutOfMemoryIsReported) {
  if (!testing::EMULATOR.empty())
    GTEST_SKIP() << "the memory limit would bind the emulator, not the program";
  write_file(path("src"), std::string(96 << 20, 'x') + "\n");
  // One line of 96 MiB is compiled under a limit of 32 MiB of address space. The limit goes in
  // through in_child because the test process itself has just held the whole text and must not be
  // bound by it.
  RunResult r = run_tarnkey({.args = {"-o", path("out"), path("src")}, .in_child = [] {
                               const rlimit limit{32 << 20, 32 << 20};
                               setrlimit(RLIMIT_AS, &limit);
                             }});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tarnkey: out of memory\n");
  EXPECT_FALSE(file_exists(path("out")));
}
#endif

}  // namespace
}  // namespace tarnkey
