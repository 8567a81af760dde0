// No run destroys a file: the key file never goes over its own source, a
// key file written in place survives a full disk or a size limit, and a
// replaced one survives a power cut and other runs writing it at the same
// time. Each test checks the status, the message, the bytes of every file
// involved, and that no temporary file is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "programs.h"
#include "run_program.h"
#include "test_support.h"

namespace tarnkey {
namespace {

using testing::inode_of;
using testing::OLD_KEY_FILE;
using testing::own_source_message;
using testing::read_file;
using testing::run_tarnkey;
using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

const std::string SOURCE = "q quit\n";

// Every way of naming the output can name the source; each is refused
// before anything is written.
TEST(OwnSource, IsNeverOverwritten) {
  TempDir dir;
  const std::string source = dir / "tarnkey.ini";
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::optional<std::string> input;
    std::string named;  // the output name in the message
  };
  const Case cases[] = {
      {"the same name", {"-o", source, source}, {}, {}, source},
      {"a relative name", {"-o", "./tarnkey.ini", "tarnkey.ini"}, {}, {}, "./tarnkey.ini"},
      {"a symbolic link", {"-o", dir / "link", source}, {}, {}, dir / "link"},
      {"a link to the link", {"-o", dir / "link2", source}, {}, {}, dir / "link2"},
      {"a hard link", {"-o", dir / "hard", source}, {}, {}, dir / "hard"},
      {"the default source", {"-o", source}, {"HOME=" + dir.path()}, {}, source},
      {"TARNKEY", {source}, {"TARNKEY=" + source}, {}, source},
      {"the default key file", {dir / "tarn.ini"}, {"HOME=" + dir.path()}, {}, dir / "tarn.ini"},
      {"standard input", {"-o", source, "-"}, {}, {}, source},
  };
  for (const Case& c : cases) {
    write_file(source, SOURCE);
    write_file(dir / "tarn.ini", SOURCE);
    std::filesystem::remove(dir / "link");
    std::filesystem::remove(dir / "link2");
    std::filesystem::remove(dir / "hard");
    ASSERT_EQ(symlink("tarnkey.ini", (dir / "link").c_str()), 0);
    ASSERT_EQ(symlink((dir / "link").c_str(), (dir / "link2").c_str()), 0);
    ASSERT_EQ(link(source.c_str(), (dir / "hard").c_str()), 0);
    RunOptions options{.args = c.args, .env = c.env, .cwd = dir.path()};
    if (c.what == "standard input") options.stdin_path = source;
    RunResult r = run_tarnkey(options);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, own_source_message(c.named)) << c.what;
    EXPECT_EQ(read_file(source), SOURCE) << c.what;
    EXPECT_EQ(read_file(dir / "tarn.ini"), SOURCE) << c.what;
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"hard", "link", "link2", "tarn.ini", "tarnkey.ini"}))
        << c.what;
  }
  // A source on a pipe cannot be overwritten: that run writes as usual.
  RunResult r = run_tarnkey({.args = {"-o", dir / "out", "-"}, .input = SOURCE});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "out"), testing::compile_to_key_file(SOURCE));
  // Nor is a copy of the source another name of it, where the file system
  // tells files apart by their numbers.
  write_file(dir / "copy", SOURCE);
  r = run_tarnkey({.args = {"-o", dir / "copy", source}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "copy"), testing::compile_to_key_file(SOURCE));
  EXPECT_EQ(read_file(source), SOURCE);
}

// A key file with two names is written in place, so both see it.
TEST(InPlace, HardLinkedKeyFileKeepsItsNames) {
  TempDir dir;
  write_file(dir / "src", SOURCE);
  write_file(dir / "out", OLD_KEY_FILE);
  ASSERT_EQ(link((dir / "out").c_str(), (dir / "other").c_str()), 0);
  const ino_t inode = inode_of(dir / "out");
  RunResult r = run_tarnkey({.args = {"-o", dir / "out", dir / "src"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string key = testing::compile_to_key_file(SOURCE);
  EXPECT_EQ(read_file(dir / "out"), key);
  EXPECT_EQ(read_file(dir / "other"), key);
  EXPECT_EQ(inode_of(dir / "out"), inode);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"other", "out", "src"}));
}

// The key file of a source of `lines` bindings in each section and a
// variable of `value` bytes: sizes to make an old file larger or smaller
// than a new one.
std::string sized_source(int lines, int value) {
  std::string text;
  for (const char* section : {"", "#line-edit\n"}) {
    text += section;
    for (int i = 0; i < lines; ++i)
      text += std::string(section[0] ? "e" : "k") + std::to_string(i) +
              (section[0] ? " up\n" : " quit\n");
  }
  return text + "#env\nV=" + std::string(static_cast<std::size_t>(value), 'v') + "\n";
}

// A sanitizer's runtime leaves the signals of a fault to the system, as
// the program does: a sent one takes effect as any other (and its leak
// checker cannot run traced).
const std::string SANITIZER_OPTIONS =
    "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
    "handle_abort=0:handle_sigtrap=0";

// Runs tarnkey under strace with `inject`, for at most 20 seconds.
RunResult traced(const std::string& inject, const std::vector<std::string>& args,
                 std::function<void()> in_child = {}, const std::string& only_path = "") {
  std::vector<std::string> all = {"20",
                                  "/usr/bin/strace",
                                  "-f",
                                  "-o",
                                  "/dev/null",
                                  "-e",
                                  "inject=" + testing::injection(inject)};
  // Where `only_path` is given, only the calls on that file are traced:
  // the dynamic loader's own calls of the same name are left alone.
  if (!only_path.empty()) all.insert(all.end(), {"-P", only_path});
  all.push_back(TARNKEY_BINARY);
  all.insert(all.end(), args.begin(), args.end());
  return testing::run_program(
      "/usr/bin/timeout",
      {.args = all, .env = {SANITIZER_OPTIONS}, .in_child = std::move(in_child)});
}

// A key file with two names is written in place. A signal in the middle of
// the write waits until the file is whole; a write that takes nothing and a
// size limit below the new key file fail before any old byte changes. Each
// fault comes where the old file is longer than the new one, so that a torn
// write would show the old bytes after the new ones.
class TornInPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir / "src", small);
    ASSERT_GT(fresh.size(), 200u);
    ASSERT_LT(fresh.size(), big.size());
  }
  // Runs `run` on a fresh old key file `old` with two names and checks
  // what it left.
  void expect(const std::string& what, const std::function<RunResult()>& run, int status,
              const std::string& err, const std::string& left, const std::string& old = "") {
    write_file(dir / "k", old.empty() ? big : old);
    std::filesystem::remove(dir / "other");
    ASSERT_EQ(link((dir / "k").c_str(), (dir / "other").c_str()), 0);
    RunResult r = run();
    EXPECT_EQ(r.status, status) << what << ": " << r.err;
    EXPECT_EQ(r.err, err) << what;
    EXPECT_TRUE(read_file(dir / "k") == left) << what;
    EXPECT_TRUE(read_file(dir / "other") == left) << what;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"k", "other", "src"})) << what;
  }

  TempDir dir;
  const std::string big = testing::compile_to_key_file(sized_source(100, 200));
  const std::string small = sized_source(50, 0);
  const std::string fresh = testing::compile_to_key_file(small);
  const std::vector<std::string> args = {"-o", dir / "k", dir / "src"};
};

// Each signal that ends a run and can come from outside: those that end
// a process by default, the signals of a fault, which kill(1), timeout -s
// ABRT or a watchdog may send as well, and the two (32 and 33) that the C
// library keeps for its threads.
constexpr std::pair<int, const char*> ENDING_SIGNALS[] = {
    {SIGINT, "SIGINT"},   {SIGALRM, "SIGALRM"},     {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"},
    {SIGXCPU, "SIGXCPU"}, {SIGVTALRM, "SIGVTALRM"}, {SIGPIPE, "SIGPIPE"}, {SIGTERM, "SIGTERM"},
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},       {SIGFPE, "SIGFPE"},   {SIGILL, "SIGILL"},
    {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"},     {SIGSYS, "SIGSYS"},   {32, "32"},
    {33, "33"},
};

// The signal tests hold wherever they run: a test may start with signals
// ignored or blocked that it did not choose (GNU make ignores 32 and 33 in
// what it starts, and so under `make test` the tests, too), and every
// program it starts begins with each at its default all the same.
TEST(Runner, StartsEveryProgramWithSignalsAtTheirDefault) {
  // As make leaves them: 32 and 33 ignored, through the kernel's own call
  // (the C library refuses those two), with the action's handler first as
  // on every processor built here; and another ignored and one blocked.
  struct RawAction {
    unsigned long handler, rest[15];
  };
  const RawAction ignore{1, {}};  // SIG_IGN
  RawAction old[3] = {};
  const int ignored[] = {32, 33, SIGUSR1};
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(syscall(SYS_rt_sigaction, ignored[i], &ignore, &old[i], NSIG / 8), 0);
  sigset_t blocked, old_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &blocked, &old_mask), 0);
  const RunResult r =
      testing::run_program("/usr/bin/grep", {.args = {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}});
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  for (int i = 0; i < 3; ++i) syscall(SYS_rt_sigaction, ignored[i], &old[i], nullptr, NSIG / 8);
  EXPECT_EQ(r.out, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST_F(TornInPlace, NotBySignalsNorWritesOfNothing) {
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  for (const auto& [number, name] : ENDING_SIGNALS) {
    const std::string inject = std::string("pwrite64:signal=") + name;
    expect(
        name, [&] { return traced(inject, args, testing::no_core_dump); }, 128 + number, "", fresh);
  }
  expect(
      "a write of nothing", [&] { return traced("pwrite64:retval=0", args); }, 1,
      dir / "k" + ": Input/output error\n", big);
  // A file system may report a lost write only when the file is closed:
  // the bytes are all there, and still the run has failed.
  expect(
      "a failed close", [&] { return traced("close:error=EIO", args, {}, dir / "k"); }, 1,
      dir / "k" + ": Input/output error\n", fresh);
}

// A signal that has come before the first byte, here while room is made
// for a file that grows, ends the run with the old file as it was.
TEST_F(TornInPlace, NorBySignalsBeforeTheFirstByte) {
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  for (const auto& [number, name] : ENDING_SIGNALS) {
    const std::string inject = std::string("fallocate:signal=") + name;
    expect(
        name, [&] { return traced(inject, args, testing::no_core_dump); }, 128 + number, "",
        OLD_KEY_FILE, OLD_KEY_FILE);
  }
}

TEST_F(TornInPlace, NotByASizeLimit) {
  expect(
      "a size limit",
      [&] { return run_tarnkey({.args = args, .in_child = testing::file_size_limit(200)}); }, 1,
      dir / "k" + ": File too large\n", big);
}

// A run that waits for another's lock, and then fails, leaves the other
// run's key file whole: the size it puts back is the one it found under
// the lock, not the one before.
TEST(InPlace, RunThatFailsAfterTheLockKeepsTheOtherRunsKeyFile) {
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  TempDir dir;
  write_file(dir / "first", sized_source(50, 0));
  write_file(dir / "second", sized_source(100, 200));
  write_file(dir / "k", OLD_KEY_FILE);
  ASSERT_EQ(link((dir / "k").c_str(), (dir / "other").c_str()), 0);
  const std::string inode = std::to_string(inode_of(dir / "k"));
  // The first run takes the lock and waits there, before it writes.
  testing::RunningProgram holder(
      "/usr/bin/strace", {.args = {"-f", "-o", "/dev/null", "-e",
                                   "inject=" + testing::injection("fallocate:delay_enter=1500000"),
                                   TARNKEY_BINARY, "-o", dir / "k", dir / "first"},
                          .env = {"ASAN_OPTIONS=detect_leaks=0"}});
  bool locked = false;
  for (int i = 0; i < 500 && !locked; ++i) {
    locked = read_file("/proc/locks").find(":" + inode + " ") != std::string::npos;
    if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  RunResult second = traced("fallocate:error=ENOSPC", {"-o", dir / "k", dir / "second"});
  const RunResult first = holder.wait();
  ASSERT_TRUE(locked);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, dir / "k" + ": No space left on device\n");
  const std::string key = testing::compile_to_key_file(sized_source(50, 0));
  EXPECT_EQ(read_file(dir / "k"), key);
  EXPECT_EQ(read_file(dir / "other"), key);
}

// A file system that cannot reserve room (ext2): the C library's stand-in
// for a reservation reads the file where it already has bytes. A key file
// grows in place all the same, opened for reading too, and, where its
// user may only write it, by writing zeros after its end.
TEST(InPlace, GrowsWhereTheFileSystemCannotReserveRoom) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  testing::LoopFileSystem ext2(dir.path(), "/usr/sbin/mkfs.ext2", {});
  if (!ext2.mounted()) GTEST_SKIP() << ext2.why_not();
  const std::string& mount_point = ext2.path();
  // The old key file has bytes where the stand-in looks, the new one is
  // larger than a block.
  const std::string old = testing::compile_to_key_file(sized_source(50, 0));
  write_file(dir / "src", sized_source(100, 200));
  ASSERT_EQ(chmod((dir / "src").c_str(), 0644), 0);
  const std::string fresh = testing::compile_to_key_file(sized_source(100, 200));
  ASSERT_GT(old.size(), (fresh.size() - 1) % 1024);
  ASSERT_GT(fresh.size(), 1024u);
  const bool other_user = testing::can_run_unprivileged();
  for (const bool write_only : {false, true}) {
    if (write_only && !other_user) continue;
    const std::string keys = mount_point + (write_only ? "/nobody" : "/root");
    ASSERT_EQ(mkdir(keys.c_str(), 0755), 0);
    write_file(keys + "/k", old);
    ASSERT_EQ(link((keys + "/k").c_str(), (keys + "/other").c_str()), 0);
    std::vector<std::string> args = {"-o", keys + "/k", dir / "src"};
    RunResult r;
    if (write_only) {
      ASSERT_EQ(chown(keys.c_str(), 65534, 65534), 0);
      ASSERT_EQ(chown((keys + "/k").c_str(), 65534, 65534), 0);
      ASSERT_EQ(chmod((keys + "/k").c_str(), 0200), 0);
      r = testing::run_unprivileged(
          testing::program_command(testing::copy_for_everyone(TARNKEY_BINARY, dir.path()), args));
    } else {
      r = run_tarnkey({.args = args});
    }
    EXPECT_EQ(r.status, 0) << "write only: " << write_only << ": " << r.err;
    EXPECT_TRUE(read_file(keys + "/k") == fresh) << "write only: " << write_only;
    EXPECT_TRUE(read_file(keys + "/other") == fresh) << "write only: " << write_only;
    EXPECT_EQ(TempDir::entries_of(keys), (std::vector<std::string>{"k", "other"}));
  }
}

// A signal while the temporary file is written ends the run as it would,
// and takes the temporary file along: the old key file stays, alone.
TEST(Replace, SignalsRemoveTheTemporaryFile) {
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  TempDir dir;
  write_file(dir / "src", SOURCE);
  write_file(dir / "k", OLD_KEY_FILE);
  ASSERT_EQ(chmod((dir / "k").c_str(), 0640), 0);
  const testing::FileState before = testing::state_of(dir / "k");
  for (const auto& [number, name] : ENDING_SIGNALS) {
    RunResult r = traced(std::string("pwrite64:signal=") + name, {"-o", dir / "k", dir / "src"},
                         testing::no_core_dump);
    EXPECT_EQ(r.status, 128 + number) << name << ": " << r.err;
    EXPECT_EQ(testing::state_of(dir / "k"), before) << name;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"k", "src"})) << name;
  }
}

// A key file named by a dangling link of the user's own is created where
// the link leads, as the shell's `>` would create it, and then replaced:
// an interrupt just after that creation ends the run with nothing there,
// not with an empty key file that the pager would read.
TEST(Replace, InterruptAfterALinksTargetIsMadeLeavesNoEmptyFile) {
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  TempDir dir;
  write_file(dir / "src", SOURCE);
  ASSERT_EQ(symlink("target", (dir / "k").c_str()), 0);
  // Which openat of the run creates the target.
  const std::string trace = dir / "trace";
  RunResult clean = testing::run_program(
      "/usr/bin/strace", {.args = {"-qq", "-X", "raw", "-o", trace, "-e", "trace=openat",
                                   TARNKEY_BINARY, "-o", dir / "k", dir / "src"},
                          .env = {"ASAN_OPTIONS=detect_leaks=0"}});
  ASSERT_EQ(clean.status, 0) << clean.err;
  const int creation =
      testing::first_call_where(trace, "openat", [](const testing::Arguments& call) {
        return call.size() > 2 && call[1] == "\"k\"" &&
               (testing::raw_number(call[2]).value_or(0) & O_CREAT);
      });
  ASSERT_GT(creation, 0) << read_file(trace);
  std::filesystem::remove(dir / "target");
  std::filesystem::remove(trace);
  const RunResult r = traced("openat:signal=SIGINT:when=" + std::to_string(creation),
                             {"-o", dir / "k", dir / "src"});
  EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
  EXPECT_FALSE(testing::file_exists(dir / "target"));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"k", "src"}));
}

// A signal whose action is to be ignored does nothing, whenever it comes:
// SIGHUP under nohup, SIGINT and SIGQUIT in a script's background job. At
// a replacement's write, an in-place write and a dangling link's creation,
// the run goes on and writes the key file as without it.
TEST(IgnoredSignals, DoNothingAtAnyWrite) {
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  TempDir dir;
  write_file(dir / "src", SOURCE);
  const std::string fresh = testing::compile_to_key_file(SOURCE);
  // Under strace itself, not timeout, which would give the program the
  // signal's default action; with no injection, the opens are traced.
  const auto run = [&](int ignored, const std::string& inject) {
    std::vector<std::string> args = testing::RAW_TRACE;
    if (inject.empty())
      args.insert(args.end(), {"-o", dir / "trace", "-e", "trace=openat"});
    else
      args.insert(args.end(), {"-o", "/dev/null", "-e", "inject=" + testing::injection(inject)});
    args.insert(args.end(), {TARNKEY_BINARY, "-o", dir / "k", dir / "src"});
    return testing::run_program("/usr/bin/strace",
                                {.args = args, .env = {SANITIZER_OPTIONS}, .in_child = [ignored] {
                                   signal(ignored, SIG_IGN);
                                 }});
  };
  for (const auto& [number, name] :
       {std::pair{SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}, {SIGQUIT, "SIGQUIT"}}) {
    std::filesystem::remove_all(dir / "k");
    std::filesystem::remove_all(dir / "other");
    std::filesystem::remove_all(dir / "target");
    write_file(dir / "k", OLD_KEY_FILE);
    RunResult r = run(number, std::string("pwrite64:signal=") + name);
    EXPECT_EQ(r.status, 0) << name << " at a replacement: " << r.err;
    EXPECT_EQ(read_file(dir / "k"), fresh) << name;

    write_file(dir / "k", OLD_KEY_FILE);
    ASSERT_EQ(link((dir / "k").c_str(), (dir / "other").c_str()), 0);
    r = run(number, std::string("pwrite64:signal=") + name);
    EXPECT_EQ(r.status, 0) << name << " in place: " << r.err;
    EXPECT_EQ(read_file(dir / "other"), fresh) << name;

    std::filesystem::remove(dir / "k");
    std::filesystem::remove(dir / "other");
    ASSERT_EQ(symlink("target", (dir / "k").c_str()), 0);
    ASSERT_EQ(run(number, "").status, 0);
    const int creation =
        testing::first_call_where(dir / "trace", "openat", [](const testing::Arguments& call) {
          return call.size() > 2 && call[1] == "\"k\"" &&
                 (testing::raw_number(call[2]).value_or(0) & O_CREAT);
        });
    ASSERT_GT(creation, 0) << read_file(dir / "trace");
    std::filesystem::remove(dir / "target");
    r = run(number, std::string("openat:signal=") + name + ":when=" + std::to_string(creation));
    EXPECT_EQ(r.status, 0) << name << " at a dangling link's creation: " << r.err;
    EXPECT_EQ(read_file(dir / "target"), fresh) << name;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"k", "src", "target", "trace"})) << name;
  }
}

// A FIFO whose reader takes nothing: the write waits, and an interrupt
// still ends it at once.
TEST(Special, BlockedFifoEndsOnAnInterrupt) {
  TempDir dir;
  write_file(dir / "src", SOURCE);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Held open here, for reading and writing, and filled up.
  const int fifo = open((dir / "fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  const std::string block(4096, 'x');
  while (write(fifo, block.data(), block.size()) > 0) {
  }
  const testing::Command command =
      testing::program_command(TARNKEY_BINARY, {"-o", dir / "fifo", dir / "src"});
  std::vector<std::string> args = {"--preserve-status", "-k", "5", "-s", "INT", "1",
                                   command.binary};
  args.insert(args.end(), command.args.begin(), command.args.end());
  const auto start = std::chrono::steady_clock::now();
  RunResult r = testing::run_program("/usr/bin/timeout", {.args = args});
  const auto took = std::chrono::steady_clock::now() - start;
  close(fifo);
  EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
  EXPECT_LT(took, std::chrono::seconds(4));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"fifo", "src"}));
}

// Another program's lock on a key file that must be written in place is
// waited for a few seconds, not for ever; the old file stays.
TEST(InPlace, AnotherProgramsLockIsWaitedForAWhile) {
  TempDir dir;
  write_file(dir / "src", SOURCE);
  write_file(dir / "k", OLD_KEY_FILE);
  ASSERT_EQ(link((dir / "k").c_str(), (dir / "other").c_str()), 0);
  const testing::FileState before = testing::state_of(dir / "k");
  const int fd = open((dir / "k").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
  const auto start = std::chrono::steady_clock::now();
  RunResult r = run_tarnkey({.args = {"-o", dir / "k", dir / "src"}});
  const auto took = std::chrono::steady_clock::now() - start;
  close(fd);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tarnkey: " + dir / "k" +
                       ": another program holds a lock on the key file; waited 3 seconds, and "
                       "left the file as it was\n");
  EXPECT_GE(took, std::chrono::milliseconds(2900));
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_EQ(testing::state_of(dir / "k"), before);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"k", "other", "src"}));
}

// Where the file system has no locks (each of the ways it says so), a key
// file is written in place without one; any other failure of the lock is
// the run's. (The program's other fcntl calls, on the standard
// descriptors, take these errors in their stride.)
TEST(InPlace, FileSystemWithoutLocksIsWrittenWithoutOne) {
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  TempDir dir;
  write_file(dir / "src", SOURCE);
  for (const std::string error : {"ENOLCK", "EOPNOTSUPP", "EINVAL", "EIO"}) {
    write_file(dir / "k", OLD_KEY_FILE);
    std::filesystem::remove(dir / "other");
    ASSERT_EQ(link((dir / "k").c_str(), (dir / "other").c_str()), 0);
    const RunResult r = traced("fcntl:error=" + error, {"-o", dir / "k", dir / "src"});
    const bool fails = error == "EIO";
    EXPECT_EQ(r.status, fails ? 1 : 0) << error << ": " << r.err;
    EXPECT_EQ(r.err, fails ? dir / "k" + ": Input/output error\n" : "") << error;
    EXPECT_EQ(read_file(dir / "other"), fails ? OLD_KEY_FILE : testing::compile_to_key_file(SOURCE))
        << error;
  }
}

// A writable key file bound into a read-only directory takes the key file
// as "cat src > d/k" would: in place, since no temporary file can be made.
TEST(InPlace, BoundIntoAReadOnlyDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may bind-mount and give a file to another user";
  TempDir dir;
  write_file(dir / "src", SOURCE);
  write_file(dir / "real", OLD_KEY_FILE);
  ASSERT_EQ(chmod((dir / "real").c_str(), 0604), 0);
  ASSERT_EQ(chown((dir / "real").c_str(), 65534, 65534), 0);
  ASSERT_EQ(mkdir((dir / "d").c_str(), 0755), 0);
  write_file(dir / "d/k", "covered");
  const std::string d = dir / "d", k = dir / "d/k";
  const testing::Mount read_only = testing::Mount::bind(d, d, true);
  if (!read_only.mounted()) GTEST_SKIP() << "cannot bind-mount here";
  const testing::Mount bound = testing::Mount::bind(dir / "real", k);
  ASSERT_TRUE(bound.mounted());
  RunResult r = run_tarnkey({.args = {"-o", k, dir / "src"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(testing::state_of(dir / "real"),
            (testing::FileState{testing::compile_to_key_file(SOURCE), 0604, 65534, 65534}));
  EXPECT_EQ(TempDir::entries_of(d), std::vector<std::string>{"k"});
}

// The temporary name is short: a target at the file system's limit of 255
// bytes is still replaced through a rename, not written in place.
TEST(Replace, NameAtTheFileSystemsLimit) {
  TempDir dir;
  const std::string name(255, 'k');
  write_file(dir / "src", SOURCE);
  write_file(dir / name, OLD_KEY_FILE);
  const ino_t inode = inode_of(dir / name);
  RunResult r = run_tarnkey({.args = {"-o", dir / name, dir / "src"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir / name), testing::compile_to_key_file(SOURCE));
  EXPECT_NE(inode_of(dir / name), inode);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{name, "src"}));
}

// After the rename the directory is flushed, so that a power cut cannot
// bring the old key file back.
TEST(Replace, FlushesTheDirectoryAfterTheRename) {
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  TempDir dir;
  write_file(dir / "src", SOURCE);
  write_file(dir / "out", OLD_KEY_FILE);
  RunResult r = testing::run_program(
      "/usr/bin/strace",
      {.args = {"-f", "-qq", "-o", dir / "trace", "-e",
                "trace=" + testing::system_calls("fsync,fdatasync,rename,renameat,renameat2"),
                TARNKEY_BINARY, "-o", dir / "out", dir / "src"},
       // The leak checker of a sanitizer build cannot run traced.
       .env = {"ASAN_OPTIONS=detect_leaks=0"}});
  ASSERT_EQ(r.status, 0) << r.err;
  // The calls in order, without the process id: the file's flush, the
  // rename in the directory, the directory's flush on the same descriptor.
  std::string calls;
  std::ifstream trace(dir / "trace");
  for (std::string line; std::getline(trace, line);) {
    std::smatch m;
    if (std::regex_search(line, m, std::regex(R"(^\d+ +(\w+)\((\d+),? *(?:"[^"]*")?)")))
      calls += m[1].str() + "(" + m[2].str() + ") ";
  }
  std::smatch m;
  ASSERT_TRUE(std::regex_match(calls, m,
                               std::regex(R"(fsync\((\d+)\) renameat2?\((\d+)\) fsync\((\d+)\) )")))
      << calls;
  EXPECT_EQ(m[2].str(), m[3].str()) << calls;
  EXPECT_NE(m[1].str(), m[3].str()) << calls;
  EXPECT_EQ(read_file(dir / "out"), testing::compile_to_key_file(SOURCE));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out", "src", "trace"}));
}

// Twenty runs write one key file at once, each from its own source: the
// file is one of their key files, whole, and nothing else is left.
TEST(Concurrent, RunsNeverMixTheirKeyFiles) {
  for (const bool hard_linked : {false, true}) {
    TempDir dir;
    std::vector<std::string> expected;
    std::vector<std::string> names{"key"};
    for (int run = 0; run < 20; ++run) {
      std::string source;
      for (int line = 0; line <= run * 3; ++line) {
        source += static_cast<char>('a' + run);
        source += std::to_string(line);
        source += " quit\n";
      }
      const std::string name = "src" + std::to_string(100 + run);
      write_file(dir / name, source);
      expected.push_back(testing::compile_to_key_file(source));
      names.push_back(name);
    }
    write_file(dir / "key", OLD_KEY_FILE);
    if (hard_linked) {
      ASSERT_EQ(link((dir / "key").c_str(), (dir / "link").c_str()), 0);
      names.push_back("link");
    }
    std::sort(names.begin(), names.end());
    // Started from this thread, all before the first is waited for.
    std::vector<std::unique_ptr<testing::RunningProgram>> running;
    for (int run = 0; run < 20; ++run)
      running.push_back(testing::start_tarnkey(
          {.args = {"-o", dir / "key", dir / ("src" + std::to_string(100 + run))}}));
    std::vector<RunResult> results;
    for (auto& program : running) results.push_back(program->wait());
    for (const RunResult& r : results) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
    }
    const std::string key = read_file(dir / "key");
    EXPECT_NE(std::find(expected.begin(), expected.end(), key), expected.end())
        << "a mix of " << key.size() << " bytes; hard linked: " << hard_linked;
    if (hard_linked) {
      EXPECT_EQ(read_file(dir / "link"), key);
    }
    EXPECT_EQ(dir.entries(), names) << "hard linked: " << hard_linked;
  }
}

// A key file in a directory that the user cannot write is written in
// place; a size limit or a full disk fails before any old byte changes.
class UnwritableDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::can_run_unprivileged()) GTEST_SKIP() << "cannot run as another user here";
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    write_file(dir / "src", source);
    ASSERT_EQ(chmod((dir / "src").c_str(), 0644), 0);
    key = testing::compile_to_key_file(source);
    ASSERT_EQ(key.size(), 1201u);
  }
  // Makes `directory` hold a key file that only it cannot replace.
  void lock_up(const std::string& directory) {
    write_file(directory + "/out", OLD_KEY_FILE);
    ASSERT_EQ(chown((directory + "/out").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(directory.c_str(), 0555), 0);
  }
  RunResult run_as_nobody(const std::string& out, std::function<void()> in_child = {}) {
    return testing::run_unprivileged(
        testing::program_command(testing::copy_for_everyone(TARNKEY_BINARY, dir.path()),
                                 {"-o", out, dir / "src"}),
        std::move(in_child));
  }

  TempDir dir;
  // A key file of 1,201 bytes: larger than one block of the small file
  // system below, so that writing it needs room that is not there.
  std::string source = [] {
    std::string text;
    for (const std::string_view line : {"k%d quit\n", "#line-edit\n", "e%d up\n"}) {
      for (int i = 0; i < (line[0] == '#' ? 1 : 100); ++i) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, line.data(), i);
        text += buffer;
      }
    }
    text += "#env\nV=";
    text.append(200, 'v');
    text += '\n';
    return text;
  }();
  std::string key;
};

TEST_F(UnwritableDirectory, KeyFileIsWrittenInPlace) {
  const std::string locked = dir / "locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  lock_up(locked);
  const ino_t inode = inode_of(locked + "/out");
  RunResult r = run_as_nobody(locked + "/out");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(locked + "/out"), key);
  EXPECT_EQ(inode_of(locked + "/out"), inode);
  EXPECT_EQ(TempDir::entries_of(locked), std::vector<std::string>{"out"});
}

TEST_F(UnwritableDirectory, FileSizeLimitLeavesTheOldFile) {
  const std::string locked = dir / "locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  lock_up(locked);
  RunResult r = run_as_nobody(locked + "/out", testing::file_size_limit(200));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, locked + "/out: File too large\n");
  EXPECT_EQ(read_file(locked + "/out"), OLD_KEY_FILE);
  EXPECT_EQ(TempDir::entries_of(locked), std::vector<std::string>{"out"});
}

TEST_F(UnwritableDirectory, FullFileSystemLeavesTheOldFile) {
  // A file system with blocks of 1 KiB: the old key file takes one, the new
  // one needs two.
  testing::LoopFileSystem ext4(dir.path(), "/usr/sbin/mkfs.ext4", {"-O", "^has_journal"});
  if (!ext4.mounted()) GTEST_SKIP() << ext4.why_not();
  const std::string& mount_point = ext4.path();
  std::filesystem::remove_all(mount_point + "/lost+found");
  lock_up(mount_point);
  ASSERT_EQ(chmod(mount_point.c_str(), 0755), 0);
  testing::fill_file_system(mount_point);  // as root, who may use every block
  ASSERT_EQ(chmod(mount_point.c_str(), 0555), 0);
  RunResult r = run_as_nobody(mount_point + "/out");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, mount_point + "/out: No space left on device\n");
  EXPECT_EQ(read_file(mount_point + "/out"), OLD_KEY_FILE);
  EXPECT_EQ(TempDir::entries_of(mount_point), (std::vector<std::string>{"filler", "out"}));
  chmod(mount_point.c_str(), 0755);
}

}  // namespace
}  // namespace tarnkey
