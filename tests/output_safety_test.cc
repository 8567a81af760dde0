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
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "test_support.h"

namespace tarnkey {
namespace {

using testing::read_file;
using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

const std::string OLD = "the old key file";
const std::string SOURCE = "q quit\n";

RunResult tarnkey(RunOptions options) { return testing::run_program(TARNKEY_BINARY, options); }

ino_t inode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

std::string own_source_message(const std::string& name) {
  return "tarnkey: " + name + ": the key file would overwrite its own source\n";
}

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
    RunResult r = tarnkey(options);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, own_source_message(c.named)) << c.what;
    EXPECT_EQ(read_file(source), SOURCE) << c.what;
    EXPECT_EQ(read_file(dir / "tarn.ini"), SOURCE) << c.what;
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"hard", "link", "link2", "tarn.ini", "tarnkey.ini"}))
        << c.what;
  }
  // A source on a pipe cannot be overwritten: that run writes as usual.
  RunResult r = tarnkey({.args = {"-o", dir / "out", "-"}, .input = SOURCE});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "out"), testing::compile_to_key_file(SOURCE));
}

// A key file with two names is written in place, so both see it.
TEST(InPlace, HardLinkedKeyFileKeepsItsNames) {
  TempDir dir;
  write_file(dir / "src", SOURCE);
  write_file(dir / "out", OLD);
  ASSERT_EQ(link((dir / "out").c_str(), (dir / "other").c_str()), 0);
  const ino_t inode = inode_of(dir / "out");
  RunResult r = tarnkey({.args = {"-o", dir / "out", dir / "src"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string key = testing::compile_to_key_file(SOURCE);
  EXPECT_EQ(read_file(dir / "out"), key);
  EXPECT_EQ(read_file(dir / "other"), key);
  EXPECT_EQ(inode_of(dir / "out"), inode);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"other", "out", "src"}));
}

// The temporary name is short: a target at the file system's limit of 255
// bytes is still replaced through a rename, not written in place.
TEST(Replace, NameAtTheFileSystemsLimit) {
  TempDir dir;
  const std::string name(255, 'k');
  write_file(dir / "src", SOURCE);
  write_file(dir / name, OLD);
  const ino_t inode = inode_of(dir / name);
  RunResult r = tarnkey({.args = {"-o", dir / name, dir / "src"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir / name), testing::compile_to_key_file(SOURCE));
  EXPECT_NE(inode_of(dir / name), inode);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{name, "src"}));
}

// After the rename the directory is flushed, so that a power cut cannot
// bring the old key file back.
TEST(Replace, FlushesTheDirectoryAfterTheRename) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace";
  TempDir dir;
  write_file(dir / "src", SOURCE);
  write_file(dir / "out", OLD);
  RunResult r = testing::run_program("/usr/bin/strace",
                                     {.args = {"-f", "-qq", "-o", dir / "trace", "-e",
                                               "trace=fsync,fdatasync,rename,renameat,renameat2",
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
    write_file(dir / "key", OLD);
    if (hard_linked) {
      ASSERT_EQ(link((dir / "key").c_str(), (dir / "link").c_str()), 0);
      names.push_back("link");
    }
    std::sort(names.begin(), names.end());
    std::vector<RunResult> results(20);
    std::vector<std::thread> threads;
    for (int run = 0; run < 20; ++run)
      threads.emplace_back([&, run] {
        results[static_cast<std::size_t>(run)] =
            tarnkey({.args = {"-o", dir / "key", dir / ("src" + std::to_string(100 + run))}});
      });
    for (std::thread& t : threads) t.join();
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
    write_file(directory + "/out", OLD);
    ASSERT_EQ(chown((directory + "/out").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(directory.c_str(), 0555), 0);
  }
  RunResult run_as_nobody(const std::string& out, std::function<void()> in_child = {}) {
    const testing::Command command =
        testing::unprivileged(TARNKEY_BINARY, {"-o", out, dir / "src"});
    return testing::run_program(command.binary,
                                {.args = command.args, .in_child = std::move(in_child)});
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
  RunResult r = run_as_nobody(locked + "/out", [] {
    signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{200, 200};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, locked + "/out: File too large\n");
  EXPECT_EQ(read_file(locked + "/out"), OLD);
  EXPECT_EQ(TempDir::entries_of(locked), std::vector<std::string>{"out"});
}

TEST_F(UnwritableDirectory, FullFileSystemLeavesTheOldFile) {
  // A file system with blocks of 1 KiB: the old key file takes one, the new
  // one needs two. Made from an image on a loop device where that works.
  const std::string image = dir / "fs.img";
  const std::string mount_point = dir / "fs";
  ASSERT_EQ(mkdir(mount_point.c_str(), 0755), 0);
  {
    std::ofstream(image).close();
    ASSERT_EQ(truncate(image.c_str(), 2 << 20), 0);
  }
  RunResult made = testing::run_program(
      "/usr/sbin/mkfs.ext4",
      {.args = {"-q", "-F", "-b", "1024", "-m", "0", "-O", "^has_journal", image}});
  if (made.status != 0) GTEST_SKIP() << "cannot make a file system: " << made.err;
  RunResult mounted =
      testing::run_program("/usr/bin/mount", {.args = {"-o", "loop", image, mount_point}});
  if (mounted.status != 0) GTEST_SKIP() << "cannot mount a file system: " << mounted.err;
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{mount_point};
  std::filesystem::remove_all(mount_point + "/lost+found");
  lock_up(mount_point);
  ASSERT_EQ(chmod(mount_point.c_str(), 0755), 0);
  {
    // Fill it up, as root, who may use every block.
    const int fd = open((mount_point + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(1024, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
  }
  ASSERT_EQ(chmod(mount_point.c_str(), 0555), 0);
  RunResult r = run_as_nobody(mount_point + "/out");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, mount_point + "/out: No space left on device\n");
  EXPECT_EQ(read_file(mount_point + "/out"), OLD);
  EXPECT_EQ(TempDir::entries_of(mount_point), (std::vector<std::string>{"filler", "out"}));
  chmod(mount_point.c_str(), 0755);
}

}  // namespace
}  // namespace tarnkey
