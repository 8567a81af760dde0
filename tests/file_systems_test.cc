// File systems that do not work as ext4 does: FAT and exFAT through FUSE,
// whose inode numbers differ for each spelling of a name and which have
// neither hard links nor a rename that replaces nothing, and a directory
// that keeps every name it is given (chattr +a). The source is never
// written over, and a key file is made and replaced wherever the shell's
// `>` could write one, with no name left behind. Each test checks the
// status, the message, the bytes of every file involved, and what the
// directory holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "programs.h"
#include "run_program.h"
#include "test_support.h"

namespace tarnkey {
namespace {

using testing::read_file;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

using testing::FuseFileSystem;

class OnFuse : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "only root may mount a file system here";
    fs.emplace(dir.path(), GetParam());
    if (!fs->why_not().empty()) GTEST_SKIP() << fs->why_not();
  }
  TempDir dir;
  std::optional<FuseFileSystem> fs;
};

// The source is shorter than its key file, so that a write in place over
// it would have shown as padding. On exFAT each spelling is looked up
// first, and then the source saved anew through its own name, as an editor
// saves it: under the other spelling the kernel still has the old size
// cached. (On FAT, fusefat's daemon may be left spinning by such a save,
// whatever reads the file afterwards, and the test would hang.)
TEST_P(OnFuse, SourceUnderAnotherSpellingIsNeverOverwritten) {
  ASSERT_EQ(mkdir((fs->path() + "/d").c_str(), 0755), 0);
  const struct {
    std::string key, source;
  } cases[] = {
      {"SRC.INI", "src.ini"},      {"Src.ini", "src.ini"},     {"./SRC.ini", "src.ini"},
      {"d/../SRC.INI", "src.ini"}, {"D/SRC.INI", "d/src.ini"}, {"d/Src.Ini", "D/src.ini"},
  };
  int saved = 0;
  for (const auto& c : cases) {
    if (GetParam() == "exfat") {
      write_file(fs->path() + "/" + c.source, "q quit\n");
      struct stat looked {};
      ASSERT_EQ(stat((fs->path() + "/" + c.key).c_str(), &looked), 0) << c.key;
    }
    const std::string source = "q quit\n# saved " + std::to_string(++saved) + "\n";
    ASSERT_LT(source.size(), testing::compile_to_key_file(source).size());
    write_file(fs->path() + "/" + c.source, source);
    const RunResult r = testing::run_tarnkey({.args = {"-o", c.key, c.source}, .cwd = fs->path()});
    EXPECT_EQ(r.status, 1) << c.key << ": " << r.err;
    EXPECT_EQ(r.err, testing::own_source_message(c.key)) << c.key;
    EXPECT_EQ(read_file(fs->path() + "/" + c.source), source) << c.key;
    const bool in_d = c.source.find('/') != std::string::npos;
    const std::vector<std::string> top = {"d", "src.ini"}, just_d = {"d"}, one = {"src.ini"};
    EXPECT_EQ(TempDir::entries_of(fs->path()), in_d ? just_d : top) << c.key;
    EXPECT_EQ(TempDir::entries_of(fs->path() + "/d"), in_d ? one : std::vector<std::string>())
        << c.key;
    std::filesystem::remove(fs->path() + "/" + c.source);
  }
  // Another directory's file of the same name is no spelling of the
  // source: the key file is written there.
  write_file(fs->path() + "/src.ini", "q quit\n");
  const RunResult r =
      testing::run_tarnkey({.args = {"-o", "d/SRC.INI", "src.ini"}, .cwd = fs->path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(fs->path() + "/d/SRC.INI"), testing::compile_to_key_file("q quit\n"));
}

// With neither links nor a rename that replaces nothing, a new key file is
// made all the same, and replaced by the next run; another file of other
// bytes is not taken for the source, and neither is an empty file, which
// an empty source would match.
TEST_P(OnFuse, KeyFileIsMadeAndReplaced) {
  const std::vector<std::string> sources = {"", "q quit\n", "q quit\nj forw-line\n"};
  write_file(fs->path() + "/tarn.ini", "");
  for (const std::string& source : sources) {
    write_file(fs->path() + "/src.ini", source);
    const RunResult r =
        testing::run_tarnkey({.args = {"-o", "tarn.ini", "src.ini"}, .cwd = fs->path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(fs->path() + "/tarn.ini"), testing::compile_to_key_file(source));
    EXPECT_EQ(TempDir::entries_of(fs->path()), (std::vector<std::string>{"src.ini", "tarn.ini"}));
  }
}

// Two runs make one new key file at once, where the name is taken by a
// placeholder first: run A's rename over its placeholder waits, then
// fails; meanwhile run B replaces the placeholder with its own key file,
// as an old file, and says it is written. A takes away only its own
// placeholder, so B's key file stays.
TEST_P(OnFuse, FailedRenameOverThePlaceholderLeavesAnotherRunsKeyFile) {
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  const std::string fs_dir = fs->path(), trace = dir / "trace";
  write_file(fs_dir + "/a.ini", "q quit\n");
  write_file(fs_dir + "/b.ini", "j forw-line\n");
  write_file(trace, "");
  testing::RunningProgram a(
      "/usr/bin/strace", {.args = {"-qq", "-o", trace, "-e", "trace=renameat", "-e",
                                   "inject=renameat:error=EIO:delay_enter=1000000", TARNKEY_BINARY,
                                   "-o", "k.ini", "a.ini"},
                          .env = {"ASAN_OPTIONS=detect_leaks=0"},
                          .cwd = fs_dir});
  for (int waited = 0; waited < 200 && read_file(trace).find("renameat(") == std::string::npos;
       ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_NE(read_file(trace).find("renameat("), std::string::npos) << "A never renamed";
  const RunResult b = testing::run_tarnkey({.args = {"-o", "k.ini", "b.ini"}, .cwd = fs_dir});
  EXPECT_EQ(b.status, 0) << b.err;
  const RunResult first = a.wait();
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(first.err, "k.ini: Input/output error\n");
  EXPECT_EQ(read_file(fs_dir + "/k.ini"), testing::compile_to_key_file("j forw-line\n"));
  EXPECT_EQ(TempDir::entries_of(fs_dir), (std::vector<std::string>{"a.ini", "b.ini", "k.ini"}));
}

// The inode flags and the file-system attributes of a file, by the
// ioctls that chattr and xfs_io use; nullopt where the file has none.
std::optional<int> flags_of(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  const bool got = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (fd >= 0) close(fd);
  return got ? std::optional(flags) : std::nullopt;
}
bool set_flags(const std::string& path, int flags) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool set = fd >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) close(fd);
  return set;
}
std::optional<struct fsxattr> fs_attributes_of(const std::string& path) {
  struct fsxattr got {};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool read = fd >= 0 && ioctl(fd, FS_IOC_FSGETXATTR, &got) == 0;
  if (fd >= 0) close(fd);
  return read ? std::optional(got) : std::nullopt;
}

// A replacement gives the new key file what the old one had of its own,
// and takes away what the new file took from its directory, or writes the
// old file in place: on btrfs no copy on write (+C) and no compression
// (+m), and a directory's +C that the old file lacks; on xfs a project
// and an extent-size hint.
TEST(FileSystems, FlagsAndHintsOfTheOldKeyFileAreKept) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may mount a file system here";
  const std::string source = "q quit\n";
  const std::string key = testing::compile_to_key_file(source);
  TempDir btrfs_dir, xfs_dir;
  write_file(btrfs_dir / "src", source);
  testing::LoopFileSystem btrfs(btrfs_dir.path(), "/usr/sbin/mkfs.btrfs", {"-q"}, 128u << 20);
  testing::LoopFileSystem xfs(xfs_dir.path(), "/usr/sbin/mkfs.xfs", {"-q"}, 320u << 20);
  if (!btrfs.mounted() && !xfs.mounted()) GTEST_SKIP() << btrfs.why_not() << "; " << xfs.why_not();
  const auto compile = [&](const std::string& k) {
    const RunResult r = testing::run_tarnkey({.args = {"-o", k, btrfs_dir / "src"}});
    EXPECT_EQ(r.status, 0) << k << ": " << r.err;
    EXPECT_EQ(r.err, "") << k;
    EXPECT_EQ(read_file(k), key) << k;
    EXPECT_EQ(TempDir::entries_of(std::filesystem::path(k).parent_path()),
              std::vector<std::string>{"k"})
        << k;
  };
  if (btrfs.mounted()) {
    // The old file's own flags, set while it was empty, as btrfs wants.
    const std::string own = btrfs.path() + "/own", k = own + "/k";
    ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
    write_file(k, "");
    ASSERT_TRUE(set_flags(k, FS_NOCOW_FL | FS_NOCOMP_FL));
    write_file(k, testing::OLD_KEY_FILE);
    compile(k);
    EXPECT_EQ(flags_of(k).value_or(0) & (FS_NOCOW_FL | FS_NOCOMP_FL), FS_NOCOW_FL | FS_NOCOMP_FL);
    // A directory's flag that the old file lacks.
    const std::string given = btrfs.path() + "/given", g = given + "/k";
    ASSERT_EQ(mkdir(given.c_str(), 0755), 0);
    write_file(g, testing::OLD_KEY_FILE);
    ASSERT_TRUE(set_flags(given, FS_NOCOW_FL));
    compile(g);
    EXPECT_EQ(flags_of(g).value_or(0) & FS_NOCOW_FL, 0);
  }
  if (xfs.mounted()) {
    const std::string keys = xfs.path() + "/keys", k = keys + "/k";
    ASSERT_EQ(mkdir(keys.c_str(), 0755), 0);
    write_file(k, "");
    for (const char* command : {"chproj 42", "extsize 1m"})
      ASSERT_EQ(testing::run_program("/usr/sbin/xfs_io", {.args = {"-c", command, k}}).status, 0);
    write_file(k, testing::OLD_KEY_FILE);
    // An emulator of another processor may not pass the request on.
    if (!fs_attributes_of(k)) {
      std::cout << "xfs: skipped: FS_IOC_FSGETXATTR does not reach the file system here\n";
      return;
    }
    compile(k);
    const struct fsxattr kept = fs_attributes_of(k).value_or(fsxattr{});
    EXPECT_EQ(kept.fsx_projid, 42u);
    EXPECT_EQ(kept.fsx_extsize, 1u << 20);
    EXPECT_NE(kept.fsx_xflags & FS_XFLAG_EXTSIZE, 0u);
  }
}

// An overlay shows the files of its lower layer under a device and inode
// numbers of its own: the source read through the overlay is the file of
// the layer below, and the key file is never written over it through
// either, nor the other way.
TEST(Overlay, SourceSeenThroughTheOverlayIsNeverOverwritten) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may mount a file system here";
  TempDir dir;
  for (const char* part : {"lo", "up", "work", "merged"})
    ASSERT_EQ(mkdir((dir / part).c_str(), 0755), 0);
  const std::string source = "q quit\n";
  write_file(dir / "lo/src.ini", source);
  const testing::Mount overlay = testing::Mount::of(
      "overlay", dir / "merged",
      "lowerdir=" + dir / "lo" + ",upperdir=" + dir / "up" + ",workdir=" + dir / "work");
  if (!overlay.mounted()) GTEST_SKIP() << "cannot mount an overlay here";
  for (const auto& [key, from] :
       {std::pair{"lo/src.ini", "merged/src.ini"}, std::pair{"merged/src.ini", "lo/src.ini"}}) {
    const RunResult r = testing::run_tarnkey({.args = {"-o", key, from}, .cwd = dir.path()});
    EXPECT_EQ(r.status, 1) << key << ": " << r.err;
    EXPECT_EQ(r.err, testing::own_source_message(key)) << key;
    EXPECT_EQ(read_file(dir / "lo/src.ini"), source) << key;
    EXPECT_EQ(read_file(dir / "merged/src.ini"), source) << key;
    EXPECT_EQ(TempDir::entries_of(dir / "lo"), std::vector<std::string>{"src.ini"}) << key;
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, OnFuse, ::testing::Values("fat", "exfat"));

// A directory that keeps every name it is given: a new key file is made
// there and an old one written in place, and no temporary name is left,
// which only root could remove.
TEST(AppendOnlyDirectory, KeyFileIsWrittenAndNoNameIsLeft) {
  TempDir dir;
  const std::string keys = dir / "keys", k = keys + "/k";
  ASSERT_EQ(mkdir(keys.c_str(), 0755), 0);
  const RunResult set = testing::run_program("/usr/bin/chattr", {.args = {"+a", keys}});
  if (set.status != 0) GTEST_SKIP() << "cannot make a directory append-only here: " << set.err;
  const std::vector<std::string> sources = {"q quit\n", "q quit\nj forw-line\n",
                                            "q quit\nj forw-line\nk back-line\n"};
  ino_t inode = 0;
  for (std::size_t run = 0; run < sources.size(); ++run) {
    write_file(dir / "src", sources[run]);
    const RunResult r = testing::run_tarnkey({.args = {"-o", k, dir / "src"}});
    EXPECT_EQ(r.status, 0) << run << ": " << r.err;
    EXPECT_EQ(r.err, "") << run;
    EXPECT_EQ(read_file(k), testing::compile_to_key_file(sources[run])) << run;
    if (run == 0) inode = testing::inode_of(k);
    EXPECT_EQ(testing::inode_of(k), inode) << run;
    EXPECT_EQ(TempDir::entries_of(keys), std::vector<std::string>{"k"}) << run;
  }
  EXPECT_EQ(testing::run_program("/usr/bin/chattr", {.args = {"-a", keys}}).status, 0);
}

// Where the file system makes no file without a name (O_TMPFILE), a new
// key file in an append-only directory is created under its own name and
// written there, as the shell's `>` would.
TEST(AppendOnlyDirectory, WithoutUnnamedFilesTheNameIsWrittenAsTheShellWould) {
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  TempDir dir;
  const std::string keys = dir / "keys", k = keys + "/k", trace = dir / "trace";
  ASSERT_EQ(mkdir(keys.c_str(), 0755), 0);
  const auto chattr = [&](const char* change) {
    return testing::run_program("/usr/bin/chattr", {.args = {change, keys}});
  };
  if (const RunResult set = chattr("+a"); set.status != 0)
    GTEST_SKIP() << "cannot make a directory append-only here: " << set.err;
  write_file(dir / "src", "q quit\n");
  const auto traced = [&](const std::vector<std::string>& strace_args) {
    std::vector<std::string> args = testing::RAW_TRACE;
    args.insert(args.end(), {"-e", "trace=" + testing::system_calls("openat")});
    args.insert(args.end(), strace_args.begin(), strace_args.end());
    args.insert(args.end(), {TARNKEY_BINARY, "-o", k, dir / "src"});
    return testing::run_program("/usr/bin/strace",
                                {.args = args, .env = {"ASAN_OPTIONS=detect_leaks=0"}});
  };
  // Which openat of a run makes the file without a name.
  ASSERT_EQ(traced({"-o", trace}).status, 0);
  const int unnamed =
      testing::first_call_where(trace, "openat", [](const testing::Arguments& call) {
        return call.size() > 2 &&
               (testing::raw_number(call[2]).value_or(0) & O_TMPFILE) == O_TMPFILE;
      });
  ASSERT_GT(unnamed, 0) << read_file(trace);
  ASSERT_EQ(chattr("-a").status, 0);
  std::filesystem::remove(k);
  ASSERT_EQ(chattr("+a").status, 0);
  const RunResult r = traced(
      {"-o", "/dev/null", "-e",
       "inject=" + testing::injection("openat:error=EOPNOTSUPP:when=" + std::to_string(unnamed))});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(k), testing::compile_to_key_file("q quit\n"));
  EXPECT_EQ(TempDir::entries_of(keys), std::vector<std::string>{"k"});
  EXPECT_EQ(chattr("-a").status, 0);
}

}  // namespace
}  // namespace tarnkey
