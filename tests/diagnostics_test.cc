// Detailed diagnostics and check-only runs, end to end. Each source in
// tests/diagnostics stands beside its exact messages: NAME.detailed from a
// check-only run with -W, NAME.plain from the same run without -W, which
// are also the messages of a run that writes the key file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "programs.h"
#include "run_program.h"
#include "test_support.h"

namespace tarnkey {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::run_tarnkey;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

const std::string FIXTURES = std::string(PROJECT_SOURCE_DIR) + "/tests/diagnostics";

std::vector<std::string> fixture_names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(FIXTURES))
    if (entry.path().extension() == ".tarnkey") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Fixtures, GiveTheirExactMessages) {
  const std::vector<std::string> names = fixture_names();
  ASSERT_GE(names.size(), 10u);
  TempDir dir;
  for (const std::string& name : names) {
    const std::string source = name + ".tarnkey";
    const std::string detailed = read_file(FIXTURES + "/" + name + ".detailed");
    const std::string plain = read_file(FIXTURES + "/" + name + ".plain");
    const int status = detailed.find(": error: ") != std::string::npos ? 1 : 0;

    RunResult r = run_tarnkey({.args = {"-c", "-W", source}, .cwd = FIXTURES});
    EXPECT_EQ(r.err, detailed) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(r.status, status) << name;

    r = run_tarnkey({.args = {"-c", source}, .cwd = FIXTURES});
    EXPECT_EQ(r.err, plain) << name;
    EXPECT_EQ(r.status, status) << name;

    // Without -c the messages are the same, and a clean source is written
    // whatever it was warned of.
    const std::string key = dir / (name + ".key");
    r = run_tarnkey({.args = {"-o", key, source}, .cwd = FIXTURES});
    EXPECT_EQ(r.err, plain) << name;
    EXPECT_EQ(r.status, status) << name;
    EXPECT_EQ(file_exists(key), status == 0) << name;
  }
}

// A UTF-8 byte-order mark is skipped, and every finding's column counts
// after it: the findings of a source with the mark are those without it,
// besides the mark's own warning. So too for a source of one line, whose
// carriage returns alone are looked at apart.
TEST(Columns, CountAfterTheByteOrderMark) {
  const auto locations = [](const std::string& text) {
    const RunResult r = run_tarnkey({.args = {"-c", "-W", "-"}, .input = text});
    std::string kept;
    for (std::size_t at = 0; at < r.err.size();) {
      const std::size_t end = r.err.find('\n', at);
      const std::string line = r.err.substr(at, end - at);
      if (line.starts_with("<stdin>:1:1: warning: the source starts with a UTF-8 byte-order mark"))
        at = r.err.find('\n', r.err.find('\n', end + 1) + 1) + 1;  // and its two lines
      else {
        if (line.find(": error: ") != std::string::npos ||
            line.find(": warning: ") != std::string::npos)
          kept += line + "\n";
        at = end + 1;
      }
    }
    return kept;
  };
  for (const std::string source : {"q quit\rx quit\r", "q qiut\n", "q qiut", "q pipe# x\n"}) {
    const std::string without = locations(source);
    EXPECT_FALSE(without.empty()) << source;
    EXPECT_EQ(locations("\xef\xbb\xbf" + source), without) << source;
  }
}

TEST(CheckOnly, NeverWritesAKeyFile) {
  TempDir dir;
  write_file(dir / "tarnkey.ini", "q quit\n");
  write_file(dir / "bad", "q\n");
  const std::vector<std::string> home = {"HOME=" + dir.path()};
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"-c", "-o", "out", "tarnkey.ini"}, {}, 0, ""},
      {{"-c"}, home, 0, ""},  // the default source; not the default key file
      {{"-c", "tarnkey.ini"}, {"TARNKEY=" + dir / "out"}, 0, ""},
      {{"-c", "bad"}, {}, 1, "line 1: missing action\n1 errors; no output produced\n"},
      {{"-o", "out", "-c", "-W", "bad"},
       {},
       1,
       "bad:1:2: error: missing action: the line ends after the key 'q'; a binding is KEY "
       "ACTION [TEXT], such as 'q quit'\nq\n ^\nbad: 1 error, 0 warnings; no key file written\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run_tarnkey({.args = c.args, .env = c.env, .cwd = dir.path()});
    const std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_EQ(r.err, c.err) << what;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"bad", "tarnkey.ini"})) << what;
  }
}

TEST(Detailed, ClosingLineNamesTheKeyFileAndStandardInput) {
  TempDir dir;
  // Clean: nothing at all is said.
  RunResult r = run_tarnkey({.args = {"-W", "-o", dir / "clean.key", "-"}, .input = "q quit\n"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Warned of, and written all the same.
  r = run_tarnkey({.args = {"-W", "-o", dir / "warned.key", "-"}, .input = "#Stop\nq quit\n"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "<stdin>:1:1: warning: '#Stop' is only a comment: control words are lower-case; write "
            "\"#stop\" to add a stop entry to the command section\n#Stop\n^~~~~\n"
            "<stdin>: 0 errors, 1 warning; key file written to " +
                dir / "warned.key" + "\n");
  EXPECT_EQ(read_file(dir / "warned.key"), testing::compile_to_key_file("q quit\n"));
  // A write that fails is said twice: the reason, then in the closing line.
  r = run_tarnkey({.args = {"-W", "-o", dir / "no/dir", "-"}, .input = "#Stop\n"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(dir / "no/dir" + ": No such file or directory\n<stdin>: 0 errors, "
                                        "1 warning; no key file written\n"),
            std::string::npos)
      << r.err;
}

// A key file given where the source belongs says so once, instead of a
// hundred meaningless errors, and writes nothing.
TEST(Detailed, CompiledKeyFileIsNoSource) {
  TempDir dir;
  write_file(dir / "tarn.ini", testing::compile_to_key_file("q quit\n#env\nA=b\n"));
  const std::string message = "tarnkey: " + dir / "tarn.ini" +
                              ": this is a compiled key file, not a source; tarnkey-dump " +
                              dir / "tarn.ini" + " prints it as source\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-o", dir / "out", dir / "tarn.ini"},
        std::vector<std::string>{"-c", "-W", dir / "tarn.ini"}}) {
    RunResult r = run_tarnkey({.args = args});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, message);
  }
  // Also on standard input, which may arrive a byte at a time.
  RunResult r = run_tarnkey({.args = {"-o", dir / "out", "-"}, .stdin_path = dir / "tarn.ini"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "tarnkey: -: this is a compiled key file, not a source; tarnkey-dump - "
            "prints it as source\n");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"tarn.ini"});
  // A source that only starts like one is compiled as usual.
  r = run_tarnkey({.args = {"-o", dir / "out", "-"}, .input = std::string("\0M+", 3)});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "line 1: null character\nline 1: missing action\n2 errors; no output produced\n");
}

}  // namespace
}  // namespace tarnkey
