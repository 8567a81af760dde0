// Faults and hostile input, end to end: every failed write leaves the old
// key file exactly as it was and no temporary file behind; no input makes
// the program crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "programs.h"
#include "run_program.h"
#include "test_support.h"

namespace tarnkey {
namespace {

using testing::mode_of;
using testing::OLD_KEY_FILE;
using testing::read_file;
using testing::run_tarnkey;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

class Fault : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir / "src", "q quit\n");
    write_file(dir / "out", OLD_KEY_FILE);
    quit_key = testing::compile_to_key_file("q quit\n");
  }
  RunResult compile_into(const std::string& output, std::function<void()> in_child = {}) {
    return run_tarnkey({.args = {"-o", output, dir / "src"}, .in_child = std::move(in_child)});
  }
  // Only the files the test made are there: no temporary file is left.
  void expect_entries(const std::vector<std::string>& names) { EXPECT_EQ(dir.entries(), names); }

  TempDir dir;
  std::string quit_key;
};

TEST_F(Fault, FileSizeLimitFailsTheWrite) {
  // The limit is below the key file's 317 bytes, and above the message
  // (standard error is a file here too). The program must not die of
  // SIGXFSZ, whose default would kill it.
  std::string source;
  for (int i = 0; i < 100; ++i) source += "q quit\n";
  write_file(dir / "src", source);
  RunResult r = compile_into(dir / "out", testing::file_size_limit(200));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, dir / "out" + ": File too large\n");
  EXPECT_EQ(read_file(dir / "out"), OLD_KEY_FILE);
  expect_entries({"out", "src"});
  // Through a link of the user's own to a file still to be made: the
  // empty file that the system made for it goes again.
  ASSERT_EQ(symlink("made", (dir / "dangling").c_str()), 0);
  r = compile_into(dir / "dangling", testing::file_size_limit(200));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, dir / "dangling" + ": File too large\n");
  expect_entries({"dangling", "out", "src"});
}

// A source whose key file is larger than a block of 1 KiB: all three
// sections near full.
std::string big_source() {
  std::string text;
  for (int i = 0; i < 90; ++i) text += "k" + std::to_string(i) + " quit\n";
  text += "#line-edit\n";
  for (int i = 0; i < 90; ++i) text += "e" + std::to_string(i) + " up\n";
  text += "#env\n";
  for (int i = 0; i < 2; ++i) text += "V" + std::to_string(i) + "=" + std::string(190, 'v') + "\n";
  return text;
}

// Where the new key file has room neither in new blocks nor in the old
// file's (none for an empty file on a tmpfs; one block of 1 KiB on ext4),
// the run fails and the old file stays as it was.
TEST_F(Fault, FullFileSystemFailsTheWrite) {
  write_file(dir / "src", big_source());
  ASSERT_GT(testing::compile_to_key_file(big_source()).size(), 1024u);
  TempDir tmpfs_dir, ext4_dir;
  const testing::Mount tmpfs = testing::Mount::tmpfs(tmpfs_dir.path(), "size=64k");
  if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  testing::LoopFileSystem ext4(ext4_dir.path(), "/usr/sbin/mkfs.ext4", {});
  std::vector<std::pair<std::string, std::string>> places = {{tmpfs_dir.path(), ""}};
  if (ext4.mounted()) places.emplace_back(ext4.path(), OLD_KEY_FILE);
  for (const auto& [place, old] : places) {
    const std::string out = place + "/out";
    write_file(out, old);
    testing::fill_file_system(place);
    RunResult r = compile_into(out);
    EXPECT_EQ(r.status, 1) << place;
    EXPECT_EQ(r.err, out + ": No space left on device\n");
    EXPECT_EQ(read_file(out), old);
    std::vector<std::string> names = TempDir::entries_of(place);
    std::erase(names, "lost+found");
    EXPECT_EQ(names, (std::vector<std::string>{"filler", "out"})) << place;
  }
}

// Where the file system has no block left but the old key file has room
// for the new one in its own, the shell's `>` writes it, and so does
// tarnkey: the temporary file's write fails for want of room, and the old
// file takes the key file in place, as one inode with its old name.
TEST_F(Fault, FullFileSystemTakesTheKeyFileInTheOldFilesRoom) {
  const std::string old = testing::compile_to_key_file(big_source());
  ASSERT_GT(old.size(), quit_key.size() + 1024);
  TempDir tmpfs_dir, ext4_dir;
  const testing::Mount tmpfs = testing::Mount::tmpfs(tmpfs_dir.path(), "size=64k");
  if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  testing::LoopFileSystem ext4(ext4_dir.path(), "/usr/sbin/mkfs.ext4", {});
  std::vector<std::string> places = {tmpfs_dir.path()};
  if (ext4.mounted()) places.push_back(ext4.path());  // blocks of 1 KiB
  for (const std::string& place : places) {
    const std::string out = place + "/out";
    write_file(out, old);
    const ino_t inode = testing::inode_of(out);
    testing::fill_file_system(place);
    const RunResult r = compile_into(out);
    EXPECT_EQ(r.status, 0) << place << ": " << r.err;
    EXPECT_EQ(r.err, "") << place;
    EXPECT_EQ(read_file(out), quit_key) << place;
    EXPECT_EQ(testing::inode_of(out), inode) << place;
    std::vector<std::string> names = TempDir::entries_of(place);
    std::erase(names, "lost+found");
    EXPECT_EQ(names, (std::vector<std::string>{"filler", "out"})) << place;
  }
}

TEST_F(Fault, SymbolicLinkIsFollowed) {
  TempDir elsewhere;
  write_file(elsewhere / "real", OLD_KEY_FILE);
  ASSERT_EQ(symlink((elsewhere / "real").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink("relative", (dir / "dangling").c_str()), 0);
  EXPECT_EQ(compile_into(dir / "link").status, 0);
  EXPECT_EQ(compile_into(dir / "dangling").status, 0);
  struct stat st {};
  ASSERT_EQ(lstat((dir / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file(elsewhere / "real"), quit_key);
  EXPECT_EQ(read_file(dir / "relative"), quit_key);
  EXPECT_EQ(elsewhere.entries(), std::vector<std::string>{"real"});
  expect_entries({"dangling", "link", "out", "relative", "src"});
  // A link into a directory that does not exist: the kernel's answer.
  ASSERT_EQ(symlink("nowhere/k", (dir / "astray").c_str()), 0);
  const RunResult r = compile_into(dir / "astray");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, dir / "astray" + ": No such file or directory\n");
}

TEST_F(Fault, ModesAreKeptOrFollowTheUmask) {
  ASSERT_EQ(chmod((dir / "out").c_str(), 0640), 0);
  EXPECT_EQ(compile_into(dir / "out").status, 0);
  EXPECT_EQ(mode_of(dir / "out"), 0640u);
  EXPECT_EQ(read_file(dir / "out"), quit_key);
  for (const auto& [mask, mode] : {std::pair{022u, 0644u}, std::pair{077u, 0600u}}) {
    const std::string name = dir / ("new" + std::to_string(mask));
    EXPECT_EQ(compile_into(name, [m = mask] { umask(static_cast<mode_t>(m)); }).status, 0);
    EXPECT_EQ(mode_of(name), mode) << mask;
  }
  expect_entries({"new18", "new63", "out", "src"});
}

TEST_F(Fault, DevicesAndFifosAreWrittenInPlace) {
  EXPECT_EQ(compile_into("/dev/null").status, 0);
  struct stat st {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A reader is there before the writer, without a thread: the key file
  // fits in the FIFO's buffer.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(compile_into(fifo).status, 0);
  char received[64];
  const ssize_t got = read(reader, received, sizeof received);
  close(reader);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::string(received, static_cast<std::size_t>(got)), quit_key);
  expect_entries({"fifo", "out", "src"});
}

// A name that ends in "/", "." or ".." names a directory, also where the
// directory before it does not exist.
TEST_F(Fault, DirectoryAsOutput) {
  for (const std::string& name : {dir.path(), dir / ".", dir / "..", dir / "nowhere/",
                                  dir / "nowhere/.", dir / "nowhere/.."}) {
    RunResult r = compile_into(name);
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.err, name + ": Is a directory\n");
  }
  expect_entries({"out", "src"});
}

TEST_F(Fault, HugeSources) {
  // A 10 MB comment line and a million lines compile like short ones.
  write_file(dir / "long", "# " + std::string(10 << 20, 'c') + "\nq quit\n");
  EXPECT_EQ(run_tarnkey({.args = {"-o", dir / "out", dir / "long"}}).status, 0);
  EXPECT_EQ(read_file(dir / "out"), quit_key);
  std::string many;
  for (int i = 0; i < 1000000; ++i) many += i == 500000 ? "q quit\n" : "  # line\n";
  write_file(dir / "many", many);
  RunResult r = run_tarnkey({.args = {"-o", dir / "many.key", dir / "many"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "many.key"), quit_key);
}

TEST_F(Fault, RandomNoiseNeverCrashes) {
  std::mt19937 random(7);
  for (int run = 0; run < 5; ++run) {
    std::string noise(1 << 20, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    write_file(dir / "noise", noise);
    RunResult r = run_tarnkey({.args = {"-o", dir / "out", dir / "noise"}});
    EXPECT_EQ(r.status, 1) << run;
    EXPECT_EQ(read_file(dir / "out"), OLD_KEY_FILE);
  }
  expect_entries({"noise", "out", "src"});
}

TEST_F(Fault, HundredThousandErrorsAreAllReportedInOrder) {
  // Each line holds a thousand null characters in an extra text: a thousand
  // errors for four bytes of the section.
  std::string source;
  std::string expected;
  for (int line = 1; line <= 100; ++line) {
    source += "a examine ";
    for (int i = 0; i < 1000; ++i) source += "\\0";
    source += "\n";
    const std::string message = "line " + std::to_string(line) + ": null character\n";
    for (int i = 0; i < 1000; ++i) expected += message;
  }
  expected += "100000 errors; no output produced\n";
  write_file(dir / "errors", source);
  RunResult r = run_tarnkey({.args = {"-o", dir / "out", dir / "errors"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err == expected) << "stderr differs; " << r.err.size() << " bytes";
  EXPECT_EQ(read_file(dir / "out"), OLD_KEY_FILE);
}

// An interrupt sent while the temporary file exists ends the run with the
// old key file and without the temporary one. The program is stopped in
// the debugger just before the new file is flushed, and sent SIGTERM as a
// user's kill would send it.
TEST_F(Fault, InterruptRemovesTheTemporaryFile) {
  if (const auto why = testing::why_not_traceable("/usr/bin/gdb")) GTEST_SKIP() << *why;
  RunResult r = testing::run_program(
      "/usr/bin/gdb",
      {.args = {"-nx", "-batch", "-ex", "set startup-with-shell off", "-ex",
                "handle SIGTERM nostop print pass", "-ex", "break fsync", "-ex", "run", "-ex",
                // Where the program has ended without reaching the break,
                // the pid is 0, which would send the signal to this whole
                // process group, the test runner's too.
                "python import os, signal; pid = gdb.selected_inferior().pid; "
                "pid > 0 and os.kill(pid, signal.SIGTERM)",
                "-ex", "delete", "-ex", "continue", "--args", TARNKEY_BINARY, "-o", dir / "out",
                dir / "src"}});
  EXPECT_NE(r.out.find("Breakpoint 1"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("terminated with signal SIGTERM"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(read_file(dir / "out"), OLD_KEY_FILE);
  expect_entries({"out", "src"});
}

}  // namespace
}  // namespace tarnkey
