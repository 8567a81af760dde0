// tarnkey-dump -k on a pseudo-terminal, typed at as a user would: each key
// comes back as a source writes it, with what the key file binds it to; the
// terminal's settings are the same after the run as before, also after a
// SIGTERM in the middle; and standard input that is no terminal is refused.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>
#include <vector>

#include "programs.h"
#include "run_program.h"
#include "terminal.h"
#include "test_support.h"

namespace tarnkey {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::string BANNER_END = "Press Ctrl-D twice, or no key for 10 seconds, to end.\r\n";

// A shell on a pseudo-terminal that prints the terminal's settings, its
// own process number, runs tarnkey-dump -k and `key_file` if any (under
// the command `wrapper`, if one is given), with the home directory `dir`,
// and prints the status and the settings again.
class KeySession {
 public:
  KeySession(const TempDir& dir, const std::vector<std::string>& key_file,
             const std::string& wrapper = "")
      : terminal_(
            {"/bin/sh", "-c",
             "stty -g; echo PID=$$; " + wrapper + command(key_file) + "; echo STATUS=$?; stty -g"},
            {"TERM=dumb", "PATH=/usr/bin:/bin", "HOME=" + dir.path()}, dir.path()) {
    const std::string start = terminal_.read_until("\r\n");
    settings_before = start.substr(0, start.size() - 2);
    const std::string pid = terminal_.read_until("\r\n");
    shell_ = std::stoi(pid.substr(pid.find('=') + 1));
    banner = terminal_.read_until(BANNER_END);
  }

  // Types `keys` and returns the line that the program prints for them.
  std::string press(const std::string& keys) {
    terminal_.type(keys);
    const std::string line = terminal_.read_until("\r\n");
    return line.substr(0, line.size() - 2);
  }

  // The status that the shell saw, and the settings after the run.
  int finish(std::string& settings_after) {
    terminal_.read_until("STATUS=");  // after what the shell says of a signal
    const std::string status = terminal_.read_until("\r\n");
    settings_after = terminal_.read_until("\r\n");
    settings_after.resize(settings_after.size() - 2);
    return std::stoi(status);
  }

  void type(const std::string& keys) { terminal_.type(keys); }

  // The next line that the program prints.
  std::string line() {
    const std::string line = terminal_.read_until("\r\n");
    return line.substr(0, line.size() - 2);
  }

  // What the program shows until `text` (the terminal's own wait is longer
  // than a run's 10 seconds without a key).
  std::string read_until(const std::string& text) { return terminal_.read_until(text); }

  // The program the shell runs, as a child of the shell.
  pid_t program() const {
    std::ifstream children("/proc/" + std::to_string(shell_) + "/task/" + std::to_string(shell_) +
                           "/children");
    pid_t pid = -1;
    children >> pid;
    return pid;
  }

  std::string settings_before;
  std::string banner;

 private:
  static std::string command(const std::vector<std::string>& key_file) {
    std::vector<std::string> args = {"-k"};
    args.insert(args.end(), key_file.begin(), key_file.end());
    const testing::Command c = testing::program_command(TARNKEY_DUMP_BINARY, args);
    std::string line = c.binary;
    for (const std::string& arg : c.args) line += " '" + arg + "'";
    return line;
  }

  testing::Terminal terminal_;
  pid_t shell_ = -1;
};

class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir / "keys",
               testing::compile_to_key_file("q quit\n\\e[A back-line\nx examine foo bar\n"
                                            "#line-edit\n\\e[1;5D word-left\n\\e[A up\nw home\n"));
  }
  TempDir dir;
};

TEST_F(Keys, EachKeyAsASourceWritesItAndWhatItIsBoundTo) {
  KeySession session(dir, {dir / "keys"});
  EXPECT_EQ(session.banner, "Press keys to see how a source writes them, and what " + dir / "keys" +
                                " binds them to. " + BANNER_END);
  const std::pair<std::string, std::string> keys[] = {
      {"\x1b[A", "\\e[A        Up; command: back-line; line-edit: up"},
      {"\x1b[1;5D", "\\e[1;5D     Ctrl-Left; command: not bound; line-edit: word-left"},
      {"q", "q           command: quit; line-edit: not bound"},
      {"x", "x           command: examine foo bar; line-edit: not bound"},
      {"w", "w           command: not bound; line-edit: home"},
      {"\x1b", "\\e          Esc; command: not bound; line-edit: not bound"},
      {" ", "\\           command: not bound; line-edit: not bound"},
      {"\x1b[1;2;3;4;5;6;7;8A",
       "\\e[1;2;3;4;5;6;7;8A  cannot be bound: a key holds at most 16 characters, and this one "
       "has 18"},
      {std::string(1, '\0'), "^@  cannot be bound: a key cannot hold a null character"},
      // Columns as the terminal shows them: one for a character of two
      // bytes, two for a wide one.
      {"\xc3\xa9", "\xc3\xa9           command: not bound; line-edit: not bound"},
      {"\xe6\x97\xa5", "\xe6\x97\xa5          command: not bound; line-edit: not bound"},
      {"\x04", "^D          command: not bound; line-edit: not bound"},
      // A control sequence cut short at the end of what arrived.
      {"\x1b[", "\\e[         Alt-[; command: not bound; line-edit: not bound"},
  };
  for (const auto& [typed, shown] : keys)
    EXPECT_EQ(session.press(typed), shown) << ::testing::PrintToString(typed);
  // Keys that arrive in one write, as a terminal sends them when they are
  // typed fast: each on a line of its own, by the terminal's grammar (Esc
  // and q together are Alt-q).
  // A control character is no final byte of a control sequence.
  session.type("\x1b[A\x1b[1;5D\x1b[15~\x1bq\x1b[1\x01");
  for (const std::string shown :
       {"\\e[A        Up; command: back-line; line-edit: up",
        "\\e[1;5D     Ctrl-Left; command: not bound; line-edit: word-left",
        "\\e[15~      F5; command: not bound; line-edit: not bound",
        "\\eq         Alt-q; command: not bound; line-edit: not bound",
        "\\e[1        command: not bound; line-edit: not bound",
        "^A          command: not bound; line-edit: not bound"})
    EXPECT_EQ(session.line(), shown);
  session.type("\x04\x04");  // the second in a row ends the run
  std::string settings_after;
  EXPECT_EQ(session.finish(settings_after), 0);
  EXPECT_EQ(settings_after, session.settings_before);
}

// A key that begins bindings of several keys waits for the next, as the
// pager does, and the keys are then named together with their binding; a
// key that ends no binding ends the wait.
TEST_F(Keys, KeysOfABindingOfSeveralAreNamedTogether) {
  write_file(dir / "several", testing::compile_to_key_file("gg goto-line\nZZ quit\n^X^C quit\n"
                                                           "g repaint\n#line-edit\n^X home\n"
                                                           "\\ev word-left\n"));
  KeySession session(dir, {dir / "several"});
  const std::pair<std::string, std::string> keys[] = {
      {"g", "g           command: waits for the next key of gg (goto-line); line-edit: not bound"},
      {"g", "gg          command: goto-line; line-edit: not bound"},
      {"Z", "Z           command: waits for the next key of ZZ (quit); line-edit: not bound"},
      {"x", "Zx          command: not bound; line-edit: not bound"},
      {"x", "x           command: not bound; line-edit: not bound"},
      {"\x18", "^X          command: waits for the next key of ^X^C (quit); line-edit: home"},
      {"\x03", "^X^C        command: quit; line-edit: not bound"},
      // Alt-v and Up are one key each, which a terminal sends at once: Esc
      // alone begins neither.
      {"\x1b", "\\e          Esc; command: not bound; line-edit: not bound"},
      {"\x1bv", "\\ev         Alt-v; command: not bound; line-edit: word-left"},
  };
  for (const auto& [typed, shown] : keys)
    EXPECT_EQ(session.press(typed), shown) << ::testing::PrintToString(typed);
  session.type("\x04\x04");
  std::string settings_after;
  EXPECT_EQ(session.finish(settings_after), 0);
}

TEST_F(Keys, TerminalIsPutBackAfterATerm) {
  KeySession session(dir, {dir / "keys"});
  EXPECT_EQ(session.press("q"), "q           command: quit; line-edit: not bound");
  const pid_t program = session.program();
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(program, SIGTERM), 0);
  std::string settings_after;
  EXPECT_EQ(session.finish(settings_after), 128 + SIGTERM);
  EXPECT_EQ(settings_after, session.settings_before);
}

// A key that cannot be read ends the run with the system's message, and
// the terminal put back.
TEST_F(Keys, FailedReadEndsTheRunWithTheTerminalPutBack) {
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  // The wait for a key fails, or the read of a key that the wait saw come
  // (only the reads of the terminal are made to fail, and the key is
  // typed so that there is one).
  for (const std::string calls : {"?poll,?ppoll", "read -P \"$(tty)\""}) {
    KeySession session(
        dir, {dir / "keys"},
        "/usr/bin/strace -f -qq -o /dev/null -e trace=" + testing::system_calls(calls) +
            " -e inject=" + testing::injection(calls.substr(0, calls.find(' ')) + ":error=EIO") +
            " ");
    if (calls.starts_with("read")) session.type("q");
    EXPECT_EQ(session.line(), "standard input: Input/output error") << calls;
    std::string settings_after;
    EXPECT_EQ(session.finish(settings_after), 1) << calls;
    EXPECT_EQ(settings_after, session.settings_before) << calls;
  }
}

// Ten seconds without a key end the run, which says so, with the terminal
// put back.
TEST_F(Keys, SaysWhenNoKeyEndsIt) {
  KeySession session(dir, {dir / "keys"});
  EXPECT_EQ(session.read_until("STATUS="), "No key for 10 seconds: ended.\r\nSTATUS=");
  std::string settings_after;
  session.type("");
  EXPECT_EQ(session.line(), "0");
  EXPECT_EQ(session.line(), session.settings_before);
}

// Without a key file there are only the keys; standard input must be a
// terminal; a damaged key file gets its usual message.
TEST_F(Keys, WithoutKeyFileOrTerminal) {
  // No key file named, and no default one in the home directory.
  KeySession bare(dir, {});
  EXPECT_EQ(bare.banner, "Press keys to see how a source writes them. " + BANNER_END);
  EXPECT_EQ(bare.press("\x1b[A"), "\\e[A        Up");
  // Ctrl-D ends the run only twice in a row; once it is a key like others.
  EXPECT_EQ(bare.press("\x04"), "^D");
  EXPECT_EQ(bare.press("q"), "q");
  EXPECT_EQ(bare.press("\x04"), "^D");
  bare.type("\x04");
  std::string settings_after;
  EXPECT_EQ(bare.finish(settings_after), 0);
  testing::RunResult r =
      testing::run_tarnkey_dump({.args = {"-k", dir / "keys"}, .stdin_path = dir / "keys"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "tarnkey-dump: -k shows the keys that you press, and standard input is no terminal\n");
  write_file(dir / "damaged", "not a key file");
  r = testing::run_tarnkey_dump({.args = {"-k", dir / "damaged"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tarnkey-dump: " + dir / "damaged" +
                       ": this looks like a source, not a compiled key file; tarnkey -o KEYFILE " +
                       dir / "damaged" + " compiles it\n");
  r = testing::run_tarnkey_dump({.args = {"-k", dir / "keys", "more"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "usage: tarnkey-dump [-k] [-o output] [keyfile]\n");
}

}  // namespace
}  // namespace tarnkey
