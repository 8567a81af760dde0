// Where the key file goes, and what it takes along: links as the system
// follows them, names of descriptors as the descriptors, the old file's
// access list and attributes, every file the user may write written, and
// never the source, even one saved anew during the run. Each test checks
// the status, the message, the bytes of every file involved, and that no
// temporary file is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kernel_setting.h"
#include "programs.h"
#include "run_program.h"
#include "terminal.h"
#include "test_support.h"

namespace tarnkey {
namespace {

using testing::inode_of;
using testing::OLD_KEY_FILE;
using testing::own_source_message;
using testing::read_file;
using testing::run_tarnkey;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

const std::string SOURCE = "q quit\n";

// A directory that the user nobody can enter, with a copy of the program
// in it that nobody can run.
class AsNobody : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::can_run_unprivileged()) GTEST_SKIP() << "cannot run as another user here";
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    program = testing::copy_for_everyone(TARNKEY_BINARY, dir.path());
    write_file(dir / "src", SOURCE);
    ASSERT_EQ(chmod((dir / "src").c_str(), 0644), 0);
  }
  RunResult run_as_nobody(const std::vector<std::string>& args) {
    return testing::run_unprivileged(testing::program_command(program, args));
  }
  // A directory of `owner` with `mode`.
  std::string make_directory(const std::string& name, uid_t owner, mode_t mode) {
    const std::string path = dir / name;
    EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
    EXPECT_EQ(chown(path.c_str(), owner, owner), 0);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path;
  }

  TempDir dir;
  std::string program;
  const std::string key = testing::compile_to_key_file(SOURCE);
};

// The system's protection of sticky world-writable directories, turned on
// for the test.
struct ProtectedSymlinks : testing::KernelSetting {
  ProtectedSymlinks() : KernelSetting("/proc/sys/fs/protected_symlinks", "1") {}
  bool on() const { return set(); }
};

// Another local user plants links in a shared sticky directory, to the
// victim's files; the victim's shell would refuse to write through them,
// and so does tarnkey, before it writes anywhere. A link of the victim's
// own is followed as before.
TEST_F(AsNobody, PlantedLinkIsRefusedAsTheSystemRefusesIt) {
  ProtectedSymlinks protection;
  if (!protection.on()) GTEST_SKIP() << protection.why_not();
  const std::string shared = make_directory("shared", 0, 01777);
  const std::string victim = make_directory("victim", 65534, 0755);
  write_file(victim + "/.bashrc", OLD_KEY_FILE);
  ASSERT_EQ(chown((victim + "/.bashrc").c_str(), 65534, 65534), 0);
  const uid_t attacker = 12345;
  // A link to the victim's file, one to a name still to be made, and one to
  // a descriptor of whoever follows it, which would append the key file to
  // the victim's own log.
  const std::pair<std::string, std::string> links[] = {
      {"tarn.ini", victim + "/.bashrc"}, {"dangling", victim + "/new"}, {"k2", "/proc/self/fd/2"}};
  for (const auto& [link, to] : links) {
    ASSERT_EQ(symlink(to.c_str(), (shared + "/" + link).c_str()), 0);
    ASSERT_EQ(lchown((shared + "/" + link).c_str(), attacker, attacker), 0);
  }
  for (const auto& [link, to] : links) {
    RunResult r = run_as_nobody({"-o", shared + "/" + link, dir / "src"});
    EXPECT_EQ(r.status, 1) << link;
    EXPECT_EQ(r.err, shared + "/" + link + ": Permission denied\n");
    EXPECT_EQ(read_file(victim + "/.bashrc"), OLD_KEY_FILE);
    EXPECT_EQ(TempDir::entries_of(victim), std::vector<std::string>{".bashrc"});
    EXPECT_EQ(TempDir::entries_of(shared),
              (std::vector<std::string>{"dangling", "k2", "tarn.ini"}));
  }
  ASSERT_EQ(symlink((victim + "/.bashrc").c_str(), (shared + "/mine").c_str()), 0);
  ASSERT_EQ(lchown((shared + "/mine").c_str(), 65534, 65534), 0);
  RunResult r = run_as_nobody({"-o", shared + "/mine", dir / "src"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(victim + "/.bashrc"), key);
  struct stat st {};
  ASSERT_EQ(lstat((shared + "/mine").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(TempDir::entries_of(victim), std::vector<std::string>{".bashrc"});
}

// Runs tarnkey as root under strace, which holds the calls that look at
// names, and calls `act` once, when the trace shows the `nth` call whose
// line holds `needle` (the call held there), or when the run has ended.
RunResult run_acting_at_call(const std::vector<std::string>& args, const std::string& trace,
                             const std::string& needle, int nth, const std::function<void()>& act) {
  std::vector<std::string> all = {
      "-f", "-o", trace, "-e",
      "trace=" + testing::system_calls("newfstatat,readlink,readlinkat,renameat,renameat2,linkat"),
      // A rename is held before it runs, the looks after.
      "-e", "inject=" + testing::injection("renameat,renameat2,linkat:delay_enter=300000"), "-e",
      "inject=" + testing::injection("newfstatat,readlink,readlinkat:delay_exit=100000"),
      TARNKEY_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  testing::write_file(trace, "");
  testing::RunningProgram run("/usr/bin/strace",
                              {.args = all, .env = {"ASAN_OPTIONS=detect_leaks=0"}});
  for (int waited = 0; waited < 10000; waited += 5) {
    const std::string lines = read_file(trace);
    int seen = 0;
    for (std::size_t at = lines.find(needle); at != std::string::npos;
         at = lines.find(needle, at + 1))
      ++seen;
    if (seen >= nth || lines.find("+++ exited") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  act();
  return run.wait();
}

// Another user's link in a sticky directory that comes or goes while the
// victim's run looks at the name: whenever it goes, and whenever it comes,
// the victim's file stays as it was, and the key file is either refused
// or a new file of its own under the name.
TEST(PlantedLink, ComingOrGoingDuringTheRunNeverLeadsTheWrite) {
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  if (geteuid() != 0) GTEST_SKIP() << "cannot plant another user's link here";
  ProtectedSymlinks protection;
  if (!protection.on()) GTEST_SKIP() << protection.why_not();
  TempDir dir;
  write_file(dir / "src", SOURCE);
  const std::string shared = dir / "shared", precious = dir / "precious";
  ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string key = shared + "/key";
  const auto plant = [&] {
    ASSERT_EQ(symlink(precious.c_str(), key.c_str()), 0);
    ASSERT_EQ(lchown(key.c_str(), 12345, 12345), 0);
  };
  const std::string fresh = testing::compile_to_key_file(SOURCE);
  struct Case {
    std::string what;
    bool planted_at_start;
    std::string needle;  // the call that the change waits for
    int nth;
  };
  const Case cases[] = {
      {"removed after the first look", true, "/shared/key\"", 1},
      {"removed after the second look", true, "/shared/key\"", 2},
      {"removed after the third look", true, "/shared/key\"", 3},
      {"planted just before the rename", false, "rename", 1},
  };
  for (const Case& c : cases) {
    write_file(precious, OLD_KEY_FILE);
    ASSERT_EQ(chmod(precious.c_str(), 0640), 0);
    ASSERT_EQ(chown(precious.c_str(), 65534, 65534), 0);
    const testing::FileState before = testing::state_of(precious);
    std::filesystem::remove(key);
    if (c.planted_at_start) plant();
    const RunResult r =
        run_acting_at_call({"-o", key, dir / "src"}, dir / "trace", c.needle, c.nth, [&] {
          if (c.planted_at_start)
            std::filesystem::remove(key);
          else
            plant();
        });
    EXPECT_EQ(testing::state_of(precious), before) << c.what;
    struct stat st {};
    const bool written = lstat(key.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (r.status == 0) {
      EXPECT_TRUE(written) << c.what;
      EXPECT_EQ(read_file(key), fresh) << c.what;
      EXPECT_EQ(r.err, "") << c.what;
    } else {
      EXPECT_EQ(r.status, 1) << c.what;
      EXPECT_EQ(r.err, key + ": Permission denied\n") << c.what;
    }
    std::vector<std::string> left = TempDir::entries_of(shared);
    EXPECT_LE(left.size(), 1u) << c.what << ": " << (left.size() > 1 ? left[1] : "");
  }
}

// What a shell has opened as standard output: a pipe, a file opened to
// append, a file opened anew.
enum class Stdout { pipe, append, truncate };

struct DescriptorRun {
  RunResult result;
  std::string received;  // what reached standard output's file or pipe
};

DescriptorRun run_with_stdout(const std::vector<std::string>& args, Stdout kind,
                              const std::string& file) {
  int pipe_fds[2] = {-1, -1};
  if (kind == Stdout::pipe && pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  write_file(file, "start\n");
  DescriptorRun run;
  run.result = run_tarnkey(
      {.args = args, .in_child = [&] {
         const int fd =
             kind == Stdout::pipe
                 ? pipe_fds[1]
                 : open(file.c_str(), O_WRONLY | (kind == Stdout::append ? O_APPEND : O_TRUNC));
         dup2(fd, 1);
       }});
  if (kind == Stdout::pipe) {
    close(pipe_fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
      run.received.append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
  } else {
    run.received = read_file(file);
  }
  return run;
}

// A name of a descriptor that the program holds is that descriptor: a pipe
// gets the key file, ">> log" appends it, "> file" fills the file, and no
// file is replaced or made under the name.
TEST(Descriptors, NamesOfStandardOutputWriteToIt) {
  TempDir dir;
  write_file(dir / "src", SOURCE);
  ASSERT_EQ(symlink("/dev/stdout", (dir / "to-stdout").c_str()), 0);
  const std::string key = testing::compile_to_key_file(SOURCE);
  for (const std::string& name :
       {std::string("/dev/stdout"), std::string("-"), std::string("/dev/fd/1"),
        std::string("/proc/self/fd/1"), std::string("/proc/thread-self/fd/1"), dir / "to-stdout"}) {
    for (const auto& [kind, expected] : {std::pair{Stdout::pipe, key},
                                         {Stdout::append, "start\n" + key},
                                         {Stdout::truncate, key}}) {
      const DescriptorRun run = run_with_stdout({"-o", name, dir / "src"}, kind, dir / "log");
      const std::string what = name + " " + std::to_string(static_cast<int>(kind));
      EXPECT_EQ(run.result.status, 0) << what << ": " << run.result.err;
      EXPECT_EQ(run.result.err, "") << what;
      EXPECT_EQ(run.received, expected) << what;
      EXPECT_EQ(dir.entries(), (std::vector<std::string>{"log", "src", "to-stdout"})) << what;
    }
  }
  // The same through standard error.
  RunResult r = run_tarnkey({.args = {"-o", "/dev/stderr", dir / "src"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, key);
  // The directory of the thread's descriptors, by the process's number,
  // which the shell knows before it runs the program in its place.
  if (testing::EMULATOR.empty()) {
    write_file(dir / "log", "start\n");
    r = testing::run_program(
        "/bin/sh", {.args = {"-c", "exec \"$0\" -o /proc/self/task/$$/fd/1 \"$1\" >> \"$2\"",
                             TARNKEY_BINARY, dir / "src", dir / "log"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "log"), "start\n" + key);
  }
}

// The binary key file is not sent to a terminal, where it would fill the
// screen with bytes and escape sequences: standard output on a
// pseudo-terminal is refused with what to do instead, whatever its name:
// standard output, the process's terminal, or the terminal's own device.
TEST(Descriptors, TerminalIsRefused) {
  if (!testing::EMULATOR.empty()) GTEST_SKIP() << "the shell would run the emulator's program";
  TempDir dir;
  write_file(dir / "src", SOURCE);
  for (std::string name : {"-", "/dev/stdout", "/dev/tty", "$(tty)"}) {
    testing::Terminal terminal({"/bin/sh", "-c",
                                "echo \"TTY=$(tty)\"; " + std::string(TARNKEY_BINARY) + " -o " +
                                    name + " src; echo STATUS=$?"},
                               {"PATH=/usr/bin:/bin"}, dir.path());
    terminal.read_until("TTY=");
    const std::string device = terminal.read_until("\r\n");
    if (name == "$(tty)") name = device.substr(0, device.size() - 2);
    const std::string shown = terminal.read_until("STATUS=");
    const std::string status = terminal.read_until("\r\n");
    EXPECT_EQ(status, "1\r\n") << name;
    EXPECT_EQ(shown, "tarnkey: " + name +
                         ": this is a terminal, which would show the binary key file as a "
                         "screen of bytes; redirect it to a file, as in '-o - > tarn.ini', or "
                         "read it back with tarnkey-dump\r\nSTATUS=")
        << name;
  }
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"src"});
}

// A standard descriptor that was closed when the run began is said to be
// so, by its own name, whatever took its number meanwhile (the source
// would).
TEST(Descriptors, ClosedStandardDescriptorIsNamed) {
  TempDir dir;
  write_file(dir / "src", SOURCE);
  write_file(dir / "key", testing::compile_to_key_file(SOURCE));
  const struct {
    int descriptor;
    std::string name, stream;
  } cases[] = {
      {1, "-", "standard output"},
      {1, "/dev/stdout", "standard output"},
      {0, "/proc/self/fd/0", "standard input"},
  };
  for (const auto& c : cases) {
    const auto closed = [&] { close(c.descriptor); };
    RunResult r = run_tarnkey({.args = {"-o", c.name, dir / "src"}, .in_child = closed});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, "tarnkey: " + c.name + ": " + c.stream +
                         " is closed, so the key file cannot go there; redirect it to a file, "
                         "as in '-o - > tarn.ini'\n");
    EXPECT_EQ(read_file(dir / "src"), SOURCE);
    if (c.name == "-") continue;  // tarnkey-dump's "-" is its standard output
    r = testing::run_tarnkey_dump({.args = {"-o", c.name, dir / "key"}, .in_child = closed});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err,
              "tarnkey-dump: " + c.name + ": " + c.stream + " is closed; name a file instead\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"key", "src"})) << c.name;
  }
}

// A source on a standard input that was closed at the start is not read
// as an empty one: the run fails, and no key file is made.
TEST(Descriptors, ClosedStandardInputIsNoSource) {
  TempDir dir;
  const RunResult r =
      run_tarnkey({.args = {"-o", dir / "out.key", "-"}, .in_child = [] { close(0); }});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "-: Bad file descriptor\nusage: tarnkey [-o output] [input]\n");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

// Standard input has no name: a file named "-" in the directory of the run
// is not taken for the source, and is written as any key file is.
TEST(Descriptors, FileNamedLikeStandardInputIsNotTheSource) {
  TempDir dir;
  write_file(dir / "-", OLD_KEY_FILE);
  const RunResult r = run_tarnkey({.args = {"-o", "./-", "-"}, .input = SOURCE, .cwd = dir.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "-"), testing::compile_to_key_file(SOURCE));
}

// The descriptor may be the source itself, opened by the shell for reading
// and writing: it is refused as the source always is.
TEST(Descriptors, SourceOnTheDescriptorIsRefused) {
  TempDir dir;
  for (const std::string& name : {std::string("/dev/stdout"), std::string("-")}) {
    write_file(dir / "src", SOURCE);
    RunResult r = run_tarnkey({.args = {"-o", name, dir / "src"},
                               .in_child = [&] { dup2(open((dir / "src").c_str(), O_RDWR), 1); }});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.err, own_source_message(name));
    EXPECT_EQ(read_file(dir / "src"), SOURCE) << name;
  }
}

std::optional<std::string> attribute(const std::string& path, const char* name) {
  char value[4096];
  const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  if (size < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(size));
}

// A key file with an access list and an attribute of the user's.
class Attributes : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir / "src", SOURCE);
    write_file(dir / "k", OLD_KEY_FILE);
    ASSERT_EQ(chmod((dir / "k").c_str(), 0600), 0);
    RunResult acl =
        testing::run_program("/usr/bin/setfacl", {.args = {"-m", "u:nobody:rw", dir / "k"}});
    if (acl.status != 0) GTEST_SKIP() << "no access lists here: " << acl.status << " " << acl.err;
    ASSERT_EQ(setxattr((dir / "k").c_str(), "user.note", "x", 1, 0), 0);
    acl_before = attribute(dir / "k", "system.posix_acl_access");
    ASSERT_TRUE(acl_before);
    struct stat st {};
    ASSERT_EQ(stat((dir / "k").c_str(), &st), 0);
    mode_before = st.st_mode;
    inode_before = st.st_ino;
  }
  // The run, traced with `inject` where it is not empty.
  RunResult run(const std::string& inject = "") {
    if (inject.empty()) return run_tarnkey({.args = {"-o", dir / "k", dir / "src"}});
    return testing::run_program(
        "/usr/bin/strace",
        {.args = {"-f", "-o", "/dev/null", "-e", "inject=" + testing::injection(inject),
                  TARNKEY_BINARY, "-o", dir / "k", dir / "src"},
         .env = {"ASAN_OPTIONS=detect_leaks=0"}});
  }
  void expect_everything_kept() {
    EXPECT_EQ(read_file(dir / "k"), testing::compile_to_key_file(SOURCE));
    EXPECT_EQ(attribute(dir / "k", "system.posix_acl_access"), acl_before);
    EXPECT_EQ(attribute(dir / "k", "user.note"), "x");
    struct stat st {};
    ASSERT_EQ(stat((dir / "k").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode, mode_before);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"k", "src"}));
  }

  TempDir dir;
  std::optional<std::string> acl_before;
  mode_t mode_before = 0;
  ino_t inode_before = 0;
};

// The group bits of a file with an access list are the list's mask: a
// replacement that copied only the mode would give the owning group rw-.
TEST_F(Attributes, ComeAlongWithAReplacement) {
  RunResult r = run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(inode_of(dir / "k"), inode_before);
  expect_everything_kept();
}

// An attribute of one byte comes along too: the first value read needs
// room of its own; and so does one whose value is empty, with the file
// still replaced, not written in place.
TEST(FileAttributes, OneByteValueComesAlong) {
  TempDir dir;
  write_file(dir / "src", SOURCE);
  write_file(dir / "k", OLD_KEY_FILE);
  if (setxattr((dir / "k").c_str(), "user.x", "y", 1, 0) != 0)
    GTEST_SKIP() << "no user attributes here";
  ASSERT_EQ(setxattr((dir / "k").c_str(), "user.empty", "", 0, 0), 0);
  const ino_t inode = inode_of(dir / "k");
  const RunResult r = run_tarnkey({.args = {"-o", dir / "k", dir / "src"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(inode_of(dir / "k"), inode);
  char value[4] = {};
  EXPECT_EQ(getxattr((dir / "k").c_str(), "user.x", value, sizeof value), 1);
  EXPECT_EQ(std::string(value), "y");
  EXPECT_EQ(getxattr((dir / "k").c_str(), "user.empty", value, sizeof value), 0);
}

// In a directory with a default access list a new file starts with a list
// of its own: a replacement takes the old file's list in its place, and
// where the old file had none, it has none either.
TEST_F(Attributes, TakeThePlaceOfTheListThatTheDirectoryGives) {
  const std::string sub = dir / "sub";
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  for (const char* name : {"/listed", "/plain"}) {
    write_file(sub + name, OLD_KEY_FILE);
    ASSERT_EQ(chmod((sub + name).c_str(), 0600), 0);
  }
  ASSERT_EQ(
      testing::run_program("/usr/bin/setfacl", {.args = {"-m", "u:nobody:r", sub + "/listed"}})
          .status,
      0);
  ASSERT_EQ(
      testing::run_program("/usr/bin/setfacl", {.args = {"-d", "-m", "u:daemon:rwx", sub}}).status,
      0);
  for (const char* name : {"/listed", "/plain"}) {
    const std::string key = sub + name;
    const std::optional<std::string> acl = attribute(key, "system.posix_acl_access");
    EXPECT_EQ(acl.has_value(), std::string(name) == "/listed");
    struct stat before {};
    ASSERT_EQ(stat(key.c_str(), &before), 0);
    const RunResult r = run_tarnkey({.args = {"-o", key, dir / "src"}});
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    struct stat after {};
    ASSERT_EQ(stat(key.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << name;
    EXPECT_EQ(after.st_mode, before.st_mode) << name;
    EXPECT_EQ(attribute(key, "system.posix_acl_access"), acl) << name;
    EXPECT_EQ(read_file(key), testing::compile_to_key_file(SOURCE)) << name;
  }
}

// Where an attribute or the mode cannot be given to a new file, the old
// one is written in place, which keeps them all.
TEST_F(Attributes, ThatCannotBeCopiedKeepTheFileInPlace) {
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  // (A mode that cannot be given is in FileAttributes.InodeFlagsAreGivenToTheNewFile:
  // here the access list gives the mode.)
  for (const char* inject : {"fsetxattr:error=EPERM", "fsetxattr:error=EINVAL",
                             "fsetxattr:error=E2BIG", "fsetxattr:error=EOPNOTSUPP"}) {
    RunResult r = run(inject);
    EXPECT_EQ(r.status, 0) << inject << ": " << r.err;
    EXPECT_EQ(inode_of(dir / "k"), inode_before) << inject;
    expect_everything_kept();
    write_file(dir / "k", OLD_KEY_FILE);
  }
}

// The attribute list and each value are read after their size is asked:
// one that grew in between (ERANGE) is asked for again, and a call that
// fails otherwise fails the run with the old file as it was.
TEST_F(Attributes, ThatGrowAreReadAgainAndAFailedReadFails) {
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  for (const char* call : {"flistxattr", "fgetxattr"}) {
    for (const char* fault : {"ERANGE:when=2", "EIO:when=1", "EIO:when=2"}) {
      const std::string inject = call + std::string(":error=") + fault;
      write_file(dir / "k", OLD_KEY_FILE);
      RunResult r = run(inject);
      if (inject.find("ERANGE") != std::string::npos) {
        EXPECT_EQ(r.status, 0) << inject << ": " << r.err;
        expect_everything_kept();
        continue;
      }
      EXPECT_EQ(r.status, 1) << inject;
      EXPECT_EQ(r.err, dir / "k" + ": Input/output error\n") << inject;
      EXPECT_EQ(read_file(dir / "k"), OLD_KEY_FILE) << inject;
      EXPECT_EQ(attribute(dir / "k", "user.note"), "x") << inject;
      EXPECT_EQ(dir.entries(), (std::vector<std::string>{"k", "src"})) << inject;
    }
  }
}

// No memory for an attribute's value of 65,000 bytes (tmpfs takes one
// that large): the run fails, and takes its temporary file along. Where
// the memory runs out depends on the C and C++ libraries, so the run is
// tried under a range of limits: each must fail whole or succeed whole,
// and at least one must fail at the copy.
TEST(FileAttributes, NoMemoryForOneLeavesNoTemporaryFile) {
#ifdef TARNKEY_SANITIZED
  GTEST_SKIP() << "a sanitizer's runtime needs more memory than the limit leaves";
#endif
  if (!testing::EMULATOR.empty()) GTEST_SKIP() << "the emulator needs more memory than the limit";
  TempDir dir;
  const std::string fs = dir / "fs";
  ASSERT_EQ(mkdir(fs.c_str(), 0755), 0);
  const testing::Mount tmpfs = testing::Mount::tmpfs(fs, "size=1m");
  if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount tmpfs";
  write_file(fs + "/src", SOURCE);
  const std::string big(65000, 'a');
  int out_of_memory = 0;
  for (rlim_t bytes = 200000; bytes <= 600000; bytes += 20000) {
    write_file(fs + "/k", OLD_KEY_FILE);
    ASSERT_EQ(setxattr((fs + "/k").c_str(), "user.big", big.data(), big.size(), 0), 0);
    const testing::FileState before = testing::state_of(fs + "/k");
    RunResult r = run_tarnkey({.args = {"-o", fs + "/k", fs + "/src"}, .in_child = [bytes] {
                                 const rlimit limit{bytes, bytes};
                                 setrlimit(RLIMIT_DATA, &limit);
                               }});
    EXPECT_EQ(TempDir::entries_of(fs), (std::vector<std::string>{"k", "src"})) << bytes;
    if (r.status == 1 && r.err == fs + "/k: Cannot allocate memory\n") {
      ++out_of_memory;
      EXPECT_EQ(testing::state_of(fs + "/k"), before) << bytes;
    } else if (r.status == 0) {
      EXPECT_EQ(read_file(fs + "/k"), testing::compile_to_key_file(SOURCE)) << bytes;
    } else {
      // Too little to start with, or out of memory elsewhere: nothing is
      // written either way.
      EXPECT_EQ(testing::state_of(fs + "/k"), before) << bytes << ": " << r.status << " " << r.err;
    }
  }
  if (out_of_memory == 0) GTEST_SKIP() << "no limit made the copy itself run out of memory here";
}

// The inode flags of a key file come along with a replacement (no dump,
// synchronous, no access time), and so does the lack of one that the
// directory gives a new file (no dump, in a directory with "chattr +d").
// Where the system refuses the new file a flag or the mode, the old one is
// written in place, which keeps them.
TEST(FileAttributes, InodeFlagsAreGivenToTheNewFile) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  testing::LoopFileSystem ext2(dir.path(), "/usr/sbin/mkfs.ext2", {});
  if (!ext2.mounted()) GTEST_SKIP() << ext2.why_not();
  const std::string keys = ext2.path() + "/keys", k = keys + "/k";
  write_file(dir / "src", SOURCE);
  constexpr int D = FS_NODUMP_FL, S = FS_SYNC_FL, A = FS_NOATIME_FL;
  const auto flags = [](const std::string& path) {
    int value = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &value), 0) << path;
    close(fd);
    return value & (D | S | A);
  };
  const auto chattr = [](const std::string& change, const std::string& path) {
    const RunResult set = testing::run_program("/usr/bin/chattr", {.args = {change, path}});
    EXPECT_EQ(set.status, 0) << set.err;
  };
  struct Case {
    std::string what;
    int directory_flags;
    std::string file_flags;  // for chattr, after those the directory gave
    std::string inject;      // a refusal, by strace
    int kept;
  };
  const Case cases[] = {
      {"the file's own flags", 0, "+dSA", "", D | S | A},
      {"a flag that the directory gives", D, "-d", "", 0},
      {"the flags refused", D, "=A", "ioctl:error=EPERM", A},
      {"the mode refused", 0, "+A", "fchmod:error=EPERM", A},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(keys);
    ASSERT_EQ(mkdir(keys.c_str(), 0755), 0);
    if (c.directory_flags != 0) chattr("+d", keys);
    write_file(k, OLD_KEY_FILE);
    chattr(c.file_flags, k);
    ASSERT_EQ(chmod(k.c_str(), 0604), 0);
    ASSERT_EQ(flags(k), c.kept) << c.what;
    ino_t inode = inode_of(k);
    std::vector<std::string> args = {"-o", k, dir / "src"};
    RunResult r;
    if (c.inject.empty()) {
      r = run_tarnkey({.args = args});
    } else {
      if (const auto why = testing::why_not_traceable()) {
        std::cout << c.what << ": skipped: " << *why << "\n";
        continue;
      }
      // Only the call that gives the flags is refused: the run's other
      // ioctl calls read flags, which the refusal is not about.
      std::string when;
      if (c.inject.starts_with("ioctl")) {
        const std::string trace = dir / "trace";
        std::vector<std::string> strace_args = testing::RAW_TRACE;
        strace_args.insert(strace_args.end(), {"-o", trace, "-e", "trace=ioctl", TARNKEY_BINARY});
        args.insert(args.begin(), strace_args.begin(), strace_args.end());
        ASSERT_EQ(testing::run_program("/usr/bin/strace",
                                       {.args = args, .env = {"ASAN_OPTIONS=detect_leaks=0"}})
                      .status,
                  0);
        const int setting =
            testing::first_call_where(trace, "ioctl", [](const testing::Arguments& call) {
              return call.size() > 1 && testing::raw_number(call[1]) == FS_IOC_SETFLAGS;
            });
        ASSERT_GT(setting, 0) << read_file(trace);
        when = ":when=" + std::to_string(setting);
        args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(strace_args.size()));
        write_file(k, OLD_KEY_FILE);
        chattr(c.file_flags, k);
        ASSERT_EQ(chmod(k.c_str(), 0604), 0);
        inode = inode_of(k);
      }
      args.insert(args.begin(), {"-f", "-qq", "-o", "/dev/null", "-e",
                                 "inject=" + testing::injection(c.inject + when), TARNKEY_BINARY});
      r = testing::run_program("/usr/bin/strace",
                               {.args = args, .env = {"ASAN_OPTIONS=detect_leaks=0"}});
    }
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_EQ(read_file(k), testing::compile_to_key_file(SOURCE)) << c.what;
    EXPECT_EQ(inode_of(k) == inode, !c.inject.empty()) << c.what;
    EXPECT_EQ(testing::mode_of(k), 0604u) << c.what;
    EXPECT_EQ(flags(k), c.kept) << c.what;
    EXPECT_EQ(TempDir::entries_of(keys), std::vector<std::string>{"k"}) << c.what;
  }
}

// Each of these is a key file the user may write: it is written, in place
// where it cannot be replaced. (With fs.protected_regular on, the system
// refuses another user's file in a sticky directory to the shell's `>`,
// and so to tarnkey: ProtectedInSticky.)
TEST_F(AsNobody, AnotherUsersWritableFileInAStickyDirectory) {
  testing::KernelSetting unprotected("/proc/sys/fs/protected_regular", "0");
  if (!unprotected.set()) GTEST_SKIP() << unprotected.why_not();
  const std::string sticky = make_directory("sticky", 0, 01777);
  write_file(sticky + "/k", OLD_KEY_FILE);
  ASSERT_EQ(chown((sticky + "/k").c_str(), 12345, 12345), 0);
  ASSERT_EQ(chmod((sticky + "/k").c_str(), 0666), 0);
  const ino_t inode = inode_of(sticky + "/k");
  RunResult r = run_as_nobody({"-o", sticky + "/k", dir / "src"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(sticky + "/k"), key);
  EXPECT_EQ(inode_of(sticky + "/k"), inode);
  struct stat st {};
  ASSERT_EQ(stat((sticky + "/k").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 12345u);
  EXPECT_EQ(TempDir::entries_of(sticky), std::vector<std::string>{"k"});
}

TEST_F(AsNobody, NewKeyFileInADirectoryThatCannotBeRead) {
  const std::string blind = make_directory("blind", 0, 0733);
  RunResult r = run_as_nobody({"-o", blind + "/k", dir / "src"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(blind + "/k"), key);
  EXPECT_EQ(TempDir::entries_of(blind), std::vector<std::string>{"k"});
}

// A directory that keeps every name and that its user may write but not
// read (mode 1733, chattr +a): the shell's `>` makes a file there, and so
// does tarnkey, first new and then in place, with no other name left,
// which only root could remove.
TEST_F(AsNobody, AppendOnlyDirectoryThatCannotBeRead) {
  const std::string blind = make_directory("blind", 0, 01733);
  const auto chattr = [&](const char* change) {
    return testing::run_program("/usr/bin/chattr", {.args = {change, blind}});
  };
  if (const RunResult set = chattr("+a"); set.status != 0)
    GTEST_SKIP() << "cannot make a directory append-only here: " << set.err;
  struct Undo {
    std::function<void()> undo;
    ~Undo() { undo(); }
  } undo{[&] { chattr("-a"); }};
  ino_t inode = 0;
  for (const char* run : {"new", "again"}) {
    const RunResult r = run_as_nobody({"-o", blind + "/k", dir / "src"});
    EXPECT_EQ(r.status, 0) << run << ": " << r.err;
    EXPECT_EQ(r.err, "") << run;
    EXPECT_EQ(read_file(blind + "/k"), key) << run;
    EXPECT_EQ(TempDir::entries_of(blind), std::vector<std::string>{"k"}) << run;
    if (inode == 0) inode = inode_of(blind + "/k");
    EXPECT_EQ(inode_of(blind + "/k"), inode) << run;
  }
}

TEST(Writable, BindMountedKeyFileIsWrittenInPlace) {
  TempDir dir;
  write_file(dir / "src", SOURCE);
  write_file(dir / "real", OLD_KEY_FILE);
  write_file(dir / "k", "covered");
  const testing::Mount bound = testing::Mount::bind(dir / "real", dir / "k");
  if (!bound.mounted()) GTEST_SKIP() << "cannot bind-mount here";
  RunResult r = run_tarnkey({.args = {"-o", dir / "k", dir / "src"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir / "real"), testing::compile_to_key_file(SOURCE));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"k", "real", "src"}));
}

// An editor saves the source while it is read: a new file renamed over the
// old name. The key file named like the source is refused all the same,
// and the editor's new file stays.
TEST(OwnSource, SavedAnewDuringTheRunIsNotOverwritten) {
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  TempDir dir;
  write_file(dir / "src", SOURCE);
  const std::string saved = "q quit\n# saved by the editor\n";
  // Every read of the run waits a second, which leaves the editor time.
  testing::RunningProgram run(
      "/usr/bin/strace", {.args = {"-f", "-o", "/dev/null", "-e", "inject=read:delay_exit=1000000",
                                   TARNKEY_BINARY, "-o", "src", "src"},
                          .env = {"ASAN_OPTIONS=detect_leaks=0"},
                          .cwd = dir.path()});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  write_file(dir / "src.new", saved);
  std::filesystem::rename(dir / "src.new", dir / "src");
  const RunResult r = run.wait();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, own_source_message("src"));
  EXPECT_EQ(read_file(dir / "src"), saved);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"src"});
}

// The editor moves the source aside and has not yet written it anew when
// the run looks at the key file's name, the source's own: the key file is
// not put there, where the editor is about to save.
TEST(OwnSource, MovedAsideDuringTheRunIsNotTakenForAFreeName) {
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  TempDir dir;
  write_file(dir / "src", SOURCE);
  // The source's first read is held for a second; it is moved aside once
  // the trace shows that read.
  const std::string trace = dir / "trace";
  write_file(trace, "");
  // Only the reads of the source: a sanitizer's runtime reads files of its own.
  testing::RunningProgram run(
      "/usr/bin/strace",
      {.args = {"-f", "-o", trace, "-P", dir / "src", "-e", "trace=read", "-e",
                "inject=read:delay_exit=1000000", TARNKEY_BINARY, "-o", "src", "src"},
       .env = {"ASAN_OPTIONS=detect_leaks=0"},
       .cwd = dir.path()});
  for (int waited = 0; waited < 20000 && read_file(trace).find("q quit") == std::string::npos;
       waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::filesystem::rename(dir / "src", dir / "src~");
  const RunResult r = run.wait();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, own_source_message("src"));
  EXPECT_EQ(read_file(dir / "src~"), SOURCE);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"src~", "trace"}));
}

// A key file named through a link to nothing is made as the shell's "> k"
// makes it, through the link; a close of what that made which fails ends
// the run with its error, and takes the file it made away again.
TEST(Replace, FailedCloseOfTheFileMadeThroughALinkFailsTheRun) {
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  TempDir dir;
  write_file(dir / "src", SOURCE);
  ASSERT_EQ(symlink("target", (dir / "k").c_str()), 0);
  const auto traced = [&](const std::string& inject) {
    std::vector<std::string> args = {"-y", "-o", dir / "trace", "-e", "trace=close"};
    if (!inject.empty()) args.insert(args.end(), {"-e", "inject=" + inject});
    args.insert(args.end(), {TARNKEY_BINARY, "-o", "k", "src"});
    return testing::run_program(
        "/usr/bin/strace",
        {.args = args, .env = {"ASAN_OPTIONS=detect_leaks=0"}, .cwd = dir.path()});
  };
  ASSERT_EQ(traced("").status, 0);
  const int when = testing::first_call_with(dir / "trace", "close", {"/target>"});
  ASSERT_GT(when, 0);
  std::filesystem::remove(dir / "target");
  const RunResult r = traced("close:error=EIO:when=" + std::to_string(when));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string("k: ") + std::strerror(EIO) + "\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"k", "src", "trace"}));
}

// A chain of links is followed as far as the shell's "> name" follows it,
// 40 links, and no further: one more is the kernel's ELOOP.
TEST(Replace, ChainOfLinksIsFollowedAsFarAsTheShellFollowsIt) {
  for (const int links : {40, 41}) {
    TempDir dir;
    write_file(dir / "src", SOURCE);
    std::string to = "key";
    for (int i = 1; i <= links; ++i) {
      const std::string name = "l" + std::to_string(i);
      ASSERT_EQ(symlink(to.c_str(), (dir / name).c_str()), 0);
      to = name;
    }
    const RunResult r = run_tarnkey({.args = {"-o", to, "src"}, .cwd = dir.path()});
    if (links == 40) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(read_file(dir / "key"), testing::compile_to_key_file(SOURCE));
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, to + ": " + std::strerror(ELOOP) + "\n");
      EXPECT_FALSE(testing::file_exists(dir / "key"));
    }
  }
}

// A relative link in a directory whose path is near the kernel's limit for
// one name: the link's text is found from the link's directory, never
// joined to the path, so the key file goes where "> path" would put it.
TEST(Replace, LinkInADeepDirectoryIsFollowedFromThere) {
  TempDir dir;
  write_file(dir / "src", SOURCE);
  std::string deep = dir.path();
  while (deep.size() < 3980) {
    deep += "/" + std::string(std::min<std::size_t>(200, 3980 - deep.size() + 1), 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0) << deep.size();
  }
  const std::string target(200, 't');
  ASSERT_EQ(symlinkat(target.c_str(), AT_FDCWD, (deep + "/k").c_str()), 0);
  const std::string key = testing::compile_to_key_file(SOURCE);
  for (int round = 0; round < 2; ++round) {  // a new key file, then one replaced
    RunResult r = run_tarnkey({.args = {"-o", deep + "/k", dir / "src"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const int at = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(at, 0);
    std::string bytes(100, '\0');
    const int fd = openat(at, target.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    const ssize_t n = read(fd, bytes.data(), bytes.size());
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    close(fd);
    close(at);
    EXPECT_EQ(bytes, key);
    EXPECT_EQ(TempDir::entries_of(deep), (std::vector<std::string>{"k", target}));
  }
  // The key file's own path is too long for the removal of the directory.
  const int at = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_EQ(unlinkat(at, target.c_str(), 0), 0);
  close(at);
}

}  // namespace
}  // namespace tarnkey
