// Where the key file goes, and what it takes along: links as the system
// follows them, names of descriptors as the descriptors, the old file's
// access list and attributes, every file the user may write written, and
// never the source, even one saved anew during the run. Each test checks
// the status, the message, the bytes of every file involved, and that no
// temporary file is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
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
    const testing::Command command = testing::unprivileged(testing::program_command(program, args));
    return testing::run_program(command.binary, {.args = command.args});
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
// for the test and set back after it, whatever happens.
class ProtectedSymlinks {
 public:
  ProtectedSymlinks() {
    old_ = read_file(PATH);
    if (old_.empty()) return;
    testing::write_file(PATH, "1\n");
    on_ = read_file(PATH) == "1\n";
  }
  ~ProtectedSymlinks() {
    if (!old_.empty()) testing::write_file(PATH, old_);
  }
  bool on() const { return on_; }

 private:
  static constexpr const char* PATH = "/proc/sys/fs/protected_symlinks";
  std::string old_;
  bool on_ = false;
};

// Another local user plants links in a shared sticky directory, to the
// victim's files; the victim's shell would refuse to write through them,
// and so does tarnkey, before it writes anywhere. A link of the victim's
// own is followed as before.
TEST_F(AsNobody, PlantedLinkIsRefusedAsTheSystemRefusesIt) {
  ProtectedSymlinks protection;
  if (!protection.on()) GTEST_SKIP() << "cannot turn on fs.protected_symlinks here";
  const std::string shared = make_directory("shared", 0, 01777);
  const std::string victim = make_directory("victim", 65534, 0755);
  write_file(victim + "/.bashrc", OLD_KEY_FILE);
  ASSERT_EQ(chown((victim + "/.bashrc").c_str(), 65534, 65534), 0);
  const uid_t attacker = 12345;
  for (const auto& [link, to] : {std::pair{"tarn.ini", "/.bashrc"}, {"dangling", "/new"}}) {
    ASSERT_EQ(symlink((victim + to).c_str(), (shared + "/" + link).c_str()), 0);
    ASSERT_EQ(lchown((shared + "/" + link).c_str(), attacker, attacker), 0);
  }
  for (const char* link : {"/tarn.ini", "/dangling"}) {
    RunResult r = run_as_nobody({"-o", shared + link, dir / "src"});
    EXPECT_EQ(r.status, 1) << link;
    EXPECT_EQ(r.err, shared + link + ": Permission denied\n");
    EXPECT_EQ(read_file(victim + "/.bashrc"), OLD_KEY_FILE);
    EXPECT_EQ(TempDir::entries_of(victim), std::vector<std::string>{".bashrc"});
    EXPECT_EQ(TempDir::entries_of(shared), (std::vector<std::string>{"dangling", "tarn.ini"}));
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
        std::string("/proc/self/fd/1"), dir / "to-stdout"}) {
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
    return testing::run_program("/usr/bin/strace",
                                {.args = {"-f", "-o", "/dev/null", "-e", "inject=" + inject,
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

// Where an attribute or the mode cannot be given to a new file, the old
// one is written in place, which keeps them all.
TEST_F(Attributes, ThatCannotBeCopiedKeepTheFileInPlace) {
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  for (const char* inject : {"fsetxattr:error=EPERM", "fchmod:error=ENOSYS"}) {
    RunResult r = run(inject);
    EXPECT_EQ(r.status, 0) << inject << ": " << r.err;
    EXPECT_EQ(inode_of(dir / "k"), inode_before) << inject;
    expect_everything_kept();
    write_file(dir / "k", OLD_KEY_FILE);
  }
}

// Each of these is a key file the user may write: it is written, in place
// where it cannot be replaced.
TEST_F(AsNobody, AnotherUsersWritableFileInAStickyDirectory) {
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

TEST(Writable, BindMountedKeyFileIsWrittenInPlace) {
  TempDir dir;
  write_file(dir / "src", SOURCE);
  write_file(dir / "real", OLD_KEY_FILE);
  write_file(dir / "k", "covered");
  if (mount((dir / "real").c_str(), (dir / "k").c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind-mount here";
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{dir / "k"};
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

}  // namespace
}  // namespace tarnkey
