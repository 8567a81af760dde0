// The tarnkey-dump program end to end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "programs.h"
#include "run_program.h"
#include "test_support.h"

namespace tarnkey {
namespace {

using testing::read_file;
using testing::run_tarnkey;
using testing::run_tarnkey_dump;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

// Standard error must equal this line exactly after a command-line error, while the help text on
// standard output need only begin with it.
const std::string DUMP_USAGE = "usage: tarnkey-dump [-k] [-o output] [keyfile]\n";
const std::string DUMP_VERSION_LINE =
    std::string("tarnkey-dump  version ") + TARNKEY_VERSION + "\n";
// The dump of a key file made from "q quit": all three section headings appear, even for the empty
// sections. Tests compare it whole, so the padding after the key and the blank lines count.
const std::string QUIT_DUMP = "#command\nq           quit\n\n#line-edit\n\n#env\n";

// Googletest builds a new fixture object for each test, so each starts with its own directory
// holding just quit.key, and files made by one test are not there for the next.
class DumpProgram : public ::testing::Test {
 protected:
  void SetUp() override { write_file(dir / "quit.key", testing::compile_to_key_file("q quit\n")); }
  TempDir dir;
};

TEST_F(DumpProgram, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string out, err;
  };
  const std::string key = dir / "quit.key";
  // The rows "-hx" and "--helpx" show that a help option with trailing characters is a usage
  // error, not help. With no argument the file comes from TARNKEY; with just HOME set it is
  // tarn.ini in that directory, which SetUp does not create, so the message names that path.
  const Case cases[] = {
      {{"-V"}, {}, 0, DUMP_VERSION_LINE, ""},
      {{"--version"}, {}, 0, DUMP_VERSION_LINE, ""},
      {{"-hx"}, {}, 1, "", DUMP_USAGE},
      {{"--helpx"}, {}, 1, "", DUMP_USAGE},
      {{"-x"}, {}, 1, "", DUMP_USAGE},
      {{key, "extra"}, {}, 1, "", DUMP_USAGE},
      {{key}, {}, 0, QUIT_DUMP, ""},
      {{}, {"TARNKEY=" + key}, 0, QUIT_DUMP, ""},
      {{}, {"HOME=" + dir.path()}, 1, "", dir / "tarn.ini" + ": No such file or directory\n"},
      {{dir.path()}, {}, 1, "", dir.path() + ": Is a directory\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run_tarnkey_dump({.args = c.args, .env = c.env});
    // Labels each failure with its arguments, since every row passes through the same
    // expectations.
    const std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_EQ(r.out, c.out) << what;
    EXPECT_EQ(r.err, c.err) << what;
  }
}

TEST_F(DumpProgram, HelpNamesEveryOptionAndTheManual) {
  for (const char* option : {"-h", "--help"}) {
    RunResult help = run_tarnkey_dump({.args = {option}});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with(DUMP_USAGE)) << help.out;
    for (const char* word : {"keyfile", "-V, --version", "-h, --help", "$TARNKEY", "$HOME",
                             "tarnkey-dump(1)", "tarnkey(5)"})
      EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
}

TEST_F(DumpProgram, ReadsStandardInput) {
  RunResult r = run_tarnkey_dump({.args = {"-"}, .input = read_file(dir / "quit.key")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, QUIT_DUMP);
}

// -o writes the source text to a file, replacing it whole, and never over
// the key file that it is printed from; it is no option of -k.
TEST_F(DumpProgram, WritesToTheFileNamedByDashO) {
  const std::string key = dir / "quit.key";
  // Text already in the file makes the comparison below fail if the dump were appended rather than
  // put in its place.
  write_file(dir / "out.ini", "old text");
  RunResult r = run_tarnkey_dump({.args = {"-o", dir / "out.ini", key}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir / "out.ini"), QUIT_DUMP);
  // The text compiles back to the same key file.
  r = run_tarnkey({.args = {"-o", dir / "again.key", dir / "out.ini"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "again.key"), read_file(key));

  // Taken before the run, so that the later comparison also catches a run that reports the error
  // but has already emptied or changed the key file.
  const std::string bytes = read_file(key);
  r = run_tarnkey_dump({.args = {"-o", key, key}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tarnkey-dump: " + key +
                       ": the source text would overwrite the key file that it is printed from; "
                       "name another output\n");
  EXPECT_EQ(read_file(key), bytes);
  r = run_tarnkey_dump({.args = {"-o", "-", key}});
  EXPECT_EQ(r.out, QUIT_DUMP);
  // An output that cannot be written: the system's message.
  r = run_tarnkey_dump({.args = {"-o", dir / "nowhere/out.ini", key}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, dir / "nowhere/out.ini" + ": No such file or directory\n");
  // The usage error has to come before the output is opened: no file x may be left behind.
  r = run_tarnkey_dump({.args = {"-k", "-o", dir / "x", key}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, DUMP_USAGE);
  EXPECT_FALSE(testing::file_exists(dir / "x"));
}

TEST_F(DumpProgram, DamagedFileGetsOneMessageAndNoText) {
  std::string bytes = read_file(dir / "quit.key");
  // "q quit" compiles to the entry 71 00 18, whose last byte, the action code, lies at offset 9.
  // 0x64 is what the compiler appends there for an unknown action.
  bytes[9] = 0x64;
  write_file(dir / "bad.key", bytes);
  RunResult r = run_tarnkey_dump({.args = {dir / "bad.key"}});
  EXPECT_EQ(r.status, 1);
  // Nothing may be printed before the damage is found, not even the first heading.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tarnkey-dump: " + dir / "bad.key" +
                       ": offset 9: expected an action code of the command list, found 0x64\n");
  // A large foreign file is refused without being read whole.
  write_file(dir / "big", std::string(1 << 20, 'x'));
  r = run_tarnkey_dump({.args = {dir / "big"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tarnkey-dump: " + dir / "big" +
                       ": this looks like a source, not a compiled key file; tarnkey -o KEYFILE " +
                       dir / "big" + " compiles it\n");
  // Bytes that are no text keep the reader's word.
  write_file(dir / "binary", std::string("\x01\x02\x03\x04", 4));
  r = run_tarnkey_dump({.args = {dir / "binary"}});
  EXPECT_EQ(r.err, "tarnkey-dump: " + dir / "binary" +
                       ": offset 0: expected the magic number (00 4D 2B 47), found 01 02 03 04\n");
}

TEST_F(DumpProgram, ExampleCompilesBackToTheSameBytes) {
  // Asserted rather than expected, because the later steps need the key file this one writes.
  ASSERT_EQ(run_tarnkey({.args = {"-o", dir / "a.key", EXAMPLE_SOURCE}}).status, 0);
  RunResult text = run_tarnkey_dump({.args = {dir / "a.key"}});
  ASSERT_EQ(text.status, 0) << text.err;
  ASSERT_EQ(run_tarnkey({.args = {"-o", dir / "b.key", "-"}, .input = text.out}).status, 0);
  EXPECT_EQ(read_file(dir / "a.key"), read_file(dir / "b.key"));
  // Dumping the second key file must also give the same text, so a further round trip changes
  // nothing.
  EXPECT_EQ(run_tarnkey_dump({.args = {dir / "b.key"}}).out, text.out);
}

TEST_F(DumpProgram, WriteErrorOnStandardOutputIsAnError) {
  RunResult r = run_tarnkey_dump({.args = {dir / "quit.key"}, .in_child = [] {
                                    // On Linux /dev/full opens normally but fails each write with
                                    // "No space left on device", so the error appears only once
                                    // output is written or flushed.
                                    int fd = open("/dev/full", O_WRONLY);
                                    // _exit ends the child without flushing buffers or running
                                    // exit handlers copied from the test process; 125 differs from
                                    // the expected status 1, so a failed setup cannot pass for the
                                    // write error.
                                    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(125);
                                  }});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tarnkey-dump: standard output: No space left on device\n");
}

}  // namespace
}  // namespace tarnkey
