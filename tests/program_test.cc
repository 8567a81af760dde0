// The tarnkey program end to end: real files, environment, standard input,
// exit status, messages and the key file's bytes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>

#include "run_program.h"
#include "test_support.h"

namespace tarnkey {
namespace {

using testing::file_exists;
using testing::hex;
using testing::read_file;
using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

const std::string USAGE = "usage: tarnkey [-o output] [input]\n";
const std::string EMPTY_KEY_FILE = "00 4D 2B 47 63 00 00 65 00 00 76 00 00 78 45 6E 64";
const std::string QUIT_KEY_FILE = "00 4D 2B 47 63 03 00 71 00 18 65 00 00 76 00 00 78 45 6E 64";

RunResult tarnkey(RunOptions options) { return testing::run_program(TARNKEY_BINARY, options); }

class Program : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path(const std::string& name) const { return dir / name; }
  std::vector<std::string> home_env() const { return {"HOME=" + dir.path()}; }
};

TEST_F(Program, CommandLine) {
  write_file(path("src"), "q quit\n");
  write_file(path("tarnkey.ini"), "q quit\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
    std::string written;  // the file that must hold the key file, if any
  };
  const Case cases[] = {
      {{}, 1, "", USAGE, ""},  // even though the default source exists
      {{"-x"}, 1, "", USAGE, ""},
      {{"-o"}, 1, "", USAGE, ""},
      {{"src", "extra"}, 1, "", USAGE, ""},
      {{"src", "-o", "out"}, 1, "", USAGE, ""},
      {{"--", "src"}, 1, "", USAGE, ""},
      {{"-V"}, 0, "tarnkey  version 329\n", "", ""},
      {{"-Vx", "src", "more"}, 0, "tarnkey  version 329\n", "", ""},
      {{"-oout1", "src"}, 0, "", "", "out1"},
      {{"-o", "out2", "src"}, 0, "", "", "out2"},
      {{"-oV", "src"}, 0, "", "", "V"},
      {{"-o", "out3"}, 0, "", "", "out3"},  // the source from the home directory
      {{"src"}, 0, "", "", "tarn.ini"},     // the key file in the home directory
      {{"--version", "x", "y"}, 0, "tarnkey  version 329\n", "", ""},
      {{"-W", "-o", "out4", "src"}, 0, "", "", "out4"},  // clean: nothing to say
      {{"-o", "out5", "-W", "src"}, 0, "", "", "out5"},
      {{"-c", "-W", "-c", "src"}, 0, "", "", ""},
      {{"-cx", "src"}, 1, "", USAGE, ""},
      {{"-Wc", "src"}, 1, "", USAGE, ""},
      {{"-hx"}, 1, "", USAGE, ""},
      {{"--helpx"}, 1, "", USAGE, ""},
      {{"--versio"}, 1, "", USAGE, ""},
      {{"src", "-c"}, 1, "", USAGE, ""},
  };
  for (const Case& c : cases) {
    RunResult r = tarnkey({.args = c.args, .env = home_env(), .cwd = dir.path()});
    const std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_EQ(r.out, c.out) << what;
    EXPECT_EQ(r.err, c.err) << what;
    if (!c.written.empty()) {
      EXPECT_EQ(hex(read_file(path(c.written))), QUIT_KEY_FILE) << what;
    }
  }
}

TEST_F(Program, HelpNamesEveryOptionAndTheManual) {
  RunResult help = tarnkey({.args = {"-h"}});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with(USAGE)) << help.out;
  for (const char* word : {"-o output", "-c ", "-W ", "-V, --version", "-h, --help", "$HOME",
                           "$INIT", "$TARNKEY", "tarnkey(1)", "tarnkey(5)"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  EXPECT_EQ(tarnkey({.args = {"--help", "src"}}).out, help.out);
}

TEST_F(Program, ReadsStandardInput) {
  RunResult r = tarnkey({.args = {"-o", path("out"), "-"}, .input = "q quit\n"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(hex(read_file(path("out"))), QUIT_KEY_FILE);
}

TEST_F(Program, DefaultFilesFollowHomeThenInit) {
  TempDir init;
  write_file(init / "tarnkey.ini", "");
  RunResult r = tarnkey({.args = {"-o", path("out")}, .env = {"HOME=", "INIT=" + init.path()}});
  EXPECT_EQ(r.status, 0) << r.err;
  r = tarnkey({.args = {init / "tarnkey.ini"}, .env = {"INIT=" + init.path()}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(hex(read_file(init / "tarn.ini")), EMPTY_KEY_FILE);
}

TEST_F(Program, WithoutHomeUsesTheCurrentDirectoryAndWarnsEachTime) {
  write_file(path("tarnkey.ini"), "q quit\n");
  const std::string warning = "cannot find $HOME - using current directory\n";
  RunResult r = tarnkey({.args = {"-o", path("out")}, .env = {}, .cwd = dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, warning);
  std::remove(path("out").c_str());
  // Both defaults are needed when the source is read from standard input.
  r = tarnkey({.args = {"-"}, .env = {"HOME=", "INIT="}, .input = "", .cwd = dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, warning);
  EXPECT_EQ(hex(read_file(path("tarn.ini"))), EMPTY_KEY_FILE);
}

TEST_F(Program, TarnkeyVariableNamesTheKeyFile) {
  write_file(path("src"), "q quit\n");
  RunResult r = tarnkey({.args = {"src"}, .env = {"TARNKEY=" + path("named")}, .cwd = dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(hex(read_file(path("named"))), QUIT_KEY_FILE);
  // -o wins over the variable.
  r = tarnkey({.args = {"-o", "o", "src"}, .env = {"TARNKEY=x"}, .cwd = dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(file_exists(path("x")));
  // An empty value is a name too, and one that cannot be opened.
  r = tarnkey({.args = {"src"}, .env = {"TARNKEY="}, .cwd = dir.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "No such file or directory\n");
}

TEST_F(Program, ErrorsLeaveTheOldKeyFileUntouched) {
  write_file(path("out"), "old bytes");
  write_file(path("src"), "q quit\nq\n#line-edit\nq quit\n#env\nA\n");
  RunResult r = tarnkey({.args = {"-o", path("out"), path("src")}});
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
  RunResult r = tarnkey({.args = {"-o", path("out"), path("src")}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "line 1: missing action\nline 251: too many commands\n");
  EXPECT_FALSE(file_exists(path("out")));
}

TEST_F(Program, SourceThatCannotBeOpened) {
  RunResult r = tarnkey({.args = {path("missing")}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, path("missing") + ": No such file or directory\n" + USAGE);
}

// Reading a directory fails; it must not compile as an empty source.
TEST_F(Program, ReadErrorsAreErrors) {
  RunResult r = tarnkey({.args = {"-o", path("out"), dir.path()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, dir.path() + ": Is a directory\n");
  EXPECT_FALSE(file_exists(path("out")));
  r = tarnkey({.args = {"-o", path("out"), "-"}, .stdin_path = dir.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "-: Is a directory\n");
  EXPECT_FALSE(file_exists(path("out")));
}

TEST_F(Program, WriteErrorsAreErrors) {
  write_file(path("src"), "q quit\n");
  RunResult r = tarnkey({.args = {"-o", "/dev/full", path("src")}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "/dev/full: No space left on device\n");
  r = tarnkey({.args = {"-o", path("no/such/dir"), path("src")}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, path("no/such/dir") + ": No such file or directory\n");
}

TEST_F(Program, LongLinesAndCrlfLineEnds) {
  const std::string lf =
      "# " + std::string(300, 'c') + " x quit\nq quit\n#env\nV=" + std::string(300, 'v') + "\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  write_file(path("lf"), lf);
  write_file(path("crlf"), crlf);
  ASSERT_EQ(tarnkey({.args = {"-o", path("lf.key"), path("lf")}}).status, 0);
  ASSERT_EQ(tarnkey({.args = {"-o", path("crlf.key"), path("crlf")}}).status, 0);
  const std::string key = read_file(path("lf.key"));
  EXPECT_EQ(key.size(), 17u + 3u + 304u);
  EXPECT_EQ(key, read_file(path("crlf.key")));

  // An error after a long line keeps its true line number.
  write_file(path("bad"), "# " + std::string(300, 'c') + "\nq\n");
  RunResult r = tarnkey({.args = {"-o", path("bad.key"), path("bad")}});
  EXPECT_EQ(r.err, "line 2: missing action\n1 errors; no output produced\n");
}

TEST_F(Program, NullCharactersAreReported) {
  write_file(path("src"), std::string("a\0b quit\n^@ quit\n#env\nA=\\0\\000\n", 31));
  RunResult r = tarnkey({.args = {"-o", path("out"), path("src")}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "line 1: null character\nline 2: null character\nline 4: null character\n"
            "line 4: null character\n4 errors; no output produced\n");
  EXPECT_FALSE(file_exists(path("out")));
}

#ifndef TARNKEY_SANITIZED
TEST_F(Program, OutOfMemoryIsReported) {
  write_file(path("src"), std::string(96 << 20, 'x') + "\n");
  RunResult r = tarnkey({.args = {"-o", path("out"), path("src")}, .in_child = [] {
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
