// Every system call of a run fails once: the run is traced to list its
// calls, then repeated once for each call and fault, with that one call
// made to fail, to be interrupted by SIGINT or by another signal that ends
// a run, or, for a write, to take no byte (strace's fault injection). Whatever happens, the run
// ends with status 0 and the whole new key file, with status 1, a message, and the old key file or
// the whole new one, or by the signal with the old or the whole new one: never a torn file, names
// of one file that differ, or a temporary file left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "programs.h"
#include "run_program.h"
#include "test_support.h"

namespace tarnkey {
namespace {

using testing::OLD_KEY_FILE;
using testing::read_file;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

const std::string STRACE = "/usr/bin/strace";
const std::string SOURCE = "q quit\n#line-edit\n\\e[D left\n#env\nA=b\n";

struct Scenario {
  std::string name;
  bool old_file;             // a key file exists before the run
  bool hard_linked;          // ... with a second name
  bool unprivileged;         // ... in a directory that the user cannot write
  bool append_only = false;  // the directory keeps every name (chattr +a)
  bool dangling = false;     // the key file's name is a link to a file still to be made
  int ignored = 0;           // a signal that the run ignores, as under nohup, sent at each call
  bool fuse = false;         // the key file's directory is on exFAT through FUSE
};

// The exFAT file system through FUSE that the runs of a scenario on FUSE
// share, each in a directory of its own; made on the first use, gone with
// the test's process.
const testing::FuseFileSystem& shared_fuse() {
  static const testing::TempDir where;
  static const testing::FuseFileSystem fs(where.path(), "exfat");
  return fs;
}

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// One key file to write and the files around it.
class Setting {
 public:
  explicit Setting(const Scenario& scenario) : scenario_(scenario) {
    write_file(dir_ / "src", SOURCE);
    bool ok = chmod(dir_.path().c_str(), 0777) == 0 && chmod(source().c_str(), 0644) == 0 &&
              mkdir((dir_ / "keys").c_str(), 0755) == 0;
    if (scenario.fuse) {
      static int made = 0;
      const std::string own = shared_fuse().path() + "/" + std::to_string(++made);
      ok = ok && shared_fuse().why_not().empty() && mkdir(own.c_str(), 0755) == 0;
      if (ok) fuse_.emplace(testing::Mount::bind(own, dir_ / "keys"));
      ok = ok && fuse_->mounted();
    }
    if (scenario.old_file) {
      write_file(key(), OLD_KEY_FILE);
      if (scenario.hard_linked) ok = ok && link(key().c_str(), (dir_ / "keys/other").c_str()) == 0;
    }
    if (scenario.dangling) ok = ok && symlink("target", key().c_str()) == 0;
    if (scenario.unprivileged) {
      ok = ok && chown(key().c_str(), 65534, 65534) == 0 &&
           chmod((dir_ / "keys").c_str(), 0555) == 0;
      // strace runs as the other user too and must reach the program,
      // but the build may sit in a directory that only its owner can enter.
      ok = ok && testing::copy_for_everyone(TARNKEY_BINARY, dir_.path()) == program();
    }
    if (scenario.old_file) {
      // Something of its own to keep besides its bytes, where the file
      // system takes it: an extended attribute and an inode flag.
      if (!scenario.fuse) {
        setxattr(key().c_str(), "user.tarnkey-test", "kept", 4, 0);
        const int fd = open(key().c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
          flags |= FS_NODUMP_FL;
          ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) close(fd);
      }
      old_ = testing::state_of(key());
      old_inode_ = testing::inode_of(key());
      old_attributes_ = attributes_of(key());
    }
    if (scenario.append_only) ok = ok && chattr("+a").status == 0;
    if (!ok) ADD_FAILURE() << "cannot set up " << scenario.name;
  }
  ~Setting() {
    if (scenario_.append_only) chattr("-a");
    static_cast<void>(chmod((dir_ / "keys").c_str(), 0755));
  }

  // Whether the key file is what it was before the run, as the same file:
  // its bytes, mode, owner and inode; or, where `fresh`, the whole new key
  // file with the old one's mode and owner. Says what differs.
  ::testing::AssertionResult holds(const std::optional<std::string>& fresh) const {
    const std::string file = scenario_.dangling ? dir_ / "keys/target" : key();
    if (!testing::file_exists(file)) {
      if (!old_ && !fresh) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "no key file";
    }
    const testing::FileState now = testing::state_of(file);
    if (fresh) {
      if (now.bytes != *fresh)
        return ::testing::AssertionFailure() << now.bytes.size() << " bytes, not the new key file";
      if (old_ && (now.mode != old_->mode || now.owner != old_->owner || now.group != old_->group))
        return ::testing::AssertionFailure() << "the new key file lost the old one's mode or owner";
      if (old_ && attributes_of(file) != old_attributes_)
        return ::testing::AssertionFailure()
               << "the new key file has " << attributes_of(file) << ", not " << old_attributes_;
      return ::testing::AssertionSuccess();
    }
    if (!old_) return ::testing::AssertionFailure() << "a key file where there was none";
    // A FUSE daemon numbers what it is asked for: no inode number tells.
    if (now != *old_ || (!scenario_.fuse && testing::inode_of(key()) != old_inode_) ||
        attributes_of(file) != old_attributes_)
      return ::testing::AssertionFailure() << "the old key file changed";
    return ::testing::AssertionSuccess();
  }

  std::string key() const { return dir_ / "keys/out"; }
  std::string source() const { return dir_ / "src"; }
  std::string program() const { return scenario_.unprivileged ? dir_ / "tarnkey" : TARNKEY_BINARY; }
  std::string scratch(const std::string& name) const { return dir_ / name; }
  const Scenario& scenario() const { return scenario_; }

  // The run, traced by strace with `strace_args`, as the scenario's user,
  // with the scenario's signal ignored.
  RunResult run(const std::vector<std::string>& strace_args) const {
    std::vector<std::string> args = strace_args;
    args.insert(args.end(), {program(), "-o", key(), source()});
    const int ignored = scenario_.ignored;
    const auto in_child = [ignored] {
      testing::no_core_dump();
      if (ignored != 0) signal(ignored, SIG_IGN);
    };
    if (!scenario_.unprivileged)
      return testing::run_program(STRACE, {.args = args, .in_child = in_child});
    return testing::run_unprivileged({STRACE, args}, in_child);
  }

  // What the key file's directory holds besides the key file's names.
  std::vector<std::string> strays() const {
    std::vector<std::string> names;
    for (const std::string& name : TempDir::entries_of(dir_ / "keys"))
      if (name != "out" && name != "other" && (name != "target" || !scenario_.dangling))
        names.push_back(name);
    return names;
  }

 private:
  RunResult chattr(const char* change) const {
    return testing::run_program("/usr/bin/chattr", {.args = {change, dir_ / "keys"}});
  }
  // A file's inode flags and extended attributes, as one text.
  static std::string attributes_of(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) text = "flags " + std::to_string(flags);
    char names[4096];
    const ssize_t size = fd >= 0 ? flistxattr(fd, names, sizeof names) : -1;
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
      char value[256];
      const ssize_t n = fgetxattr(fd, names + at, value, sizeof value);
      text += std::string(" ") + (names + at) + "=" +
              std::string(value, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    if (fd >= 0) close(fd);
    return text;
  }

  std::optional<testing::FileState> old_;
  ino_t old_inode_ = 0;
  std::string old_attributes_;
  std::optional<testing::Mount> fuse_;  // the directory on FUSE, bound on keys
  Scenario scenario_;
  TempDir dir_;
};

struct Call {
  std::string name;
  int occurrence;            // 1 for the first call of that name in the process
  bool on_key_file = false;  // a call on a file of the key file's directory that the run wrote
};

bool is_write(const std::string& call) {
  return call == "write" || call == "pwrite64" || call == "writev" || call == "pwritev";
}

// The calls of a clean run in order, from the first that names the
// source: the C library's own start-up before it is not ours to test.
std::vector<Call> calls_of_a_clean_run(const Scenario& scenario) {
  Setting setting(scenario);
  const std::string trace = setting.scratch("trace");
  RunResult r = setting.run({"-f", "-qq", "-y", "-o", trace});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<Call> calls;
  std::map<std::string, int> seen;
  std::set<std::string> written;  // the files of the key file's directory that the run wrote
  bool ours = false;
  std::ifstream in(trace);
  const std::regex call(R"(^(?:\d+ +)?([a-z_0-9]+)\()");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, call)) continue;
    const std::string name = m[1].str();
    const int occurrence = ++seen[name];
    if (name != "execve" && line.find(setting.source()) != std::string::npos) ours = true;
    // -y shows each descriptor's file: "close(3</tmp/.../keys/out>)".
    const std::size_t open = line.find('(') + 1;
    std::size_t digits = open;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    const std::string in_keys = "<" + setting.scratch("keys/");
    std::string file;
    if (digits > open && line.compare(digits, in_keys.size(), in_keys) == 0)
      file = line.substr(digits + 1, line.find('>', digits) - digits - 1);
    if (is_write(name) && !file.empty()) written.insert(file);
    if (ours && name != "exit_group") calls.push_back({name, occurrence, written.count(file) > 0});
  }
  return calls;
}

// What the run says of `error`: the system's description, or for memory
// that cannot be had, the programs' own words.
std::string describe(const std::string& error) {
  if (error == "ENOMEM") return "out of memory";
  return std::strerror(error == "ENOSPC" ? ENOSPC : EIO);
}

std::string error_for(const std::string& call) {
  if (call == "brk" || call == "mmap" || call == "munmap" || call == "mremap") return "ENOMEM";
  if (is_write(call) || call == "fallocate") return "ENOSPC";
  return "EIO";
}

// The signals that end a run from outside, besides SIGINT: each call gets
// one of them in turn, so that every one comes at many points of a run.
// The signals of a fault may be sent too (kill, timeout -s ABRT, a
// watchdog), and so may the two that the C library keeps for its threads.
constexpr std::pair<int, const char*> MORE_SIGNALS[] = {
    {SIGALRM, "SIGALRM"},     {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGXCPU, "SIGXCPU"},
    {SIGVTALRM, "SIGVTALRM"}, {SIGPIPE, "SIGPIPE"}, {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},
    {SIGFPE, "SIGFPE"},       {SIGILL, "SIGILL"},   {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"},
    {SIGSYS, "SIGSYS"},       {32, "32"},           {33, "33"},
};

struct Fault {
  std::string inject;
  int signal = 0;          // the signal it delivers, if any
  std::string error = {};  // the error it makes the call fail with, if any
};

// The faults to inject at the call, the `index`th of the run: an error, an
// interrupt, another signal, and for a write one that takes nothing.
std::vector<Fault> faults_at(const Call& call, std::size_t index, int ignored) {
  const std::string when = ":when=" + std::to_string(call.occurrence);
  const auto& [number, name] = MORE_SIGNALS[index % std::size(MORE_SIGNALS)];
  std::vector<Fault> faults = {{call.name + ":signal=SIGINT" + when, SIGINT},
                               {call.name + ":signal=" + name + when, number}};
  // The kernel refuses a break by answering with the old one, never with
  // an error, which strace cannot give: an injected ENOMEM becomes the C
  // library's idea of the break, and its next allocation crashes. A lack
  // of memory comes from mmap.
  if (call.name != "brk")
    faults.insert(faults.begin(),
                  {call.name + ":error=" + error_for(call.name) + when, 0, error_for(call.name)});
  if (is_write(call.name)) faults.push_back({call.name + ":retval=0" + when});
  if (ignored != 0)
    faults.push_back({call.name + ":signal=" + std::to_string(ignored) + when, ignored});
  return faults;
}

class FaultInjection : public ::testing::TestWithParam<Scenario> {};

TEST_P(FaultInjection, NoFailedCallTearsTheKeyFile) {
#ifdef TARNKEY_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime makes calls of its own";
#endif
  const Scenario& scenario = GetParam();
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  if (scenario.unprivileged && !testing::can_run_unprivileged())
    GTEST_SKIP() << "cannot run as another user here";
  if (scenario.fuse && geteuid() != 0) GTEST_SKIP() << "only root may mount a file system here";
  if (scenario.append_only) {
    const TempDir probe;
    const RunResult set = testing::run_program("/usr/bin/chattr", {.args = {"+a", probe.path()}});
    if (set.status != 0) GTEST_SKIP() << "cannot make a directory append-only here: " << set.err;
    testing::run_program("/usr/bin/chattr", {.args = {"-a", probe.path()}});
  }
  if (scenario.fuse && !shared_fuse().why_not().empty()) GTEST_SKIP() << shared_fuse().why_not();
  const std::string fresh = testing::compile_to_key_file(SOURCE);
  const std::vector<Call> calls = calls_of_a_clean_run(scenario);
  ASSERT_GT(calls.size(), 10u);

  int failed_runs = 0;
  for (std::size_t index = 0; index < calls.size(); ++index) {
    const Call& c = calls[index];
    for (const Fault& fault : faults_at(c, index, scenario.ignored)) {
      const std::string what = c.name + " #" + std::to_string(c.occurrence) + ": " + fault.inject;
      Setting setting(scenario);
      RunResult r = setting.run({"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + c.name, "-e",
                                 "inject=" + fault.inject});
      const std::optional<std::string> key = testing::file_exists(setting.key())
                                                 ? std::optional(read_file(setting.key()))
                                                 : std::nullopt;
      // A flush or a close of the key file, or of the file that becomes
      // it, that fails has lost what it was to keep: no run may say that
      // all went well after it.
      const bool lost = !fault.error.empty() && c.on_key_file &&
                        (c.name == "fsync" || c.name == "fdatasync" || c.name == "close");
      if (fault.signal != 0 && fault.signal == scenario.ignored) {
        EXPECT_EQ(r.status, 0) << what << ": an ignored signal did something: " << r.err;
        EXPECT_TRUE(setting.holds(fresh)) << what;
      } else if (r.status == 0) {
        EXPECT_FALSE(lost) << what << ": a failed flush or close ended with status 0";
        EXPECT_TRUE(setting.holds(fresh)) << what;
        EXPECT_EQ(r.err, "") << what;
      } else if (fault.signal != 0 && r.status == 128 + fault.signal) {
        EXPECT_TRUE(setting.holds(std::nullopt) || setting.holds(fresh)) << what;
      } else {
        ++failed_runs;
        EXPECT_EQ(r.status, 1) << what << ": " << r.err;
        // A failed call is reported as the error it failed with.
        if (!fault.error.empty()) {
          EXPECT_NE(r.err.find(describe(fault.error)), std::string::npos) << what << ": " << r.err;
        }
        EXPECT_TRUE(!r.err.empty() && r.err.back() == '\n') << what;
        EXPECT_TRUE(setting.holds(std::nullopt) || setting.holds(fresh)) << what;
      }
      if (scenario.hard_linked) {
        EXPECT_EQ(read_file(setting.scratch("keys/other")), key.value_or("")) << what;
      }
      EXPECT_EQ(setting.strays(), std::vector<std::string>{}) << what;
    }
  }
  // The loop provoked real failures, not only calls whose failure is harmless.
  EXPECT_GT(failed_runs, 5) << calls.size() << " calls";
}

// A key file written in place grows where no room can be reserved (the
// file system has no fallocate, and the C library's stand-in cannot learn
// its block size): by zeros after its old end, and a write of them that
// fails ends the run with the old file as it was.
TEST(InPlaceGrowth, ZerosTakeTheRoomAndTheirFailureKeepsTheOldFile) {
#ifdef TARNKEY_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime makes calls of its own";
#endif
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  if (!testing::can_run_unprivileged()) GTEST_SKIP() << "cannot run as another user here";
  const Scenario in_place{"in_place", true, false, true};
  // The file system cannot reserve, and the C library's stand-in, which
  // asks the file system for its block size first, is refused too: the
  // program's own zeros take the room.
  const std::vector<std::string> no_reservation = {
      "-e", "inject=" + testing::injection("fallocate:error=EOPNOTSUPP"), "-e",
      "inject=" + testing::injection("%fstatfs:error=ENOSYS")};
  const auto traced = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"-f", "-qq", "-o", "/dev/null"});
    args.insert(args.end(), no_reservation.begin(), no_reservation.end());
    return args;
  };
  {
    Setting setting(in_place);
    const RunResult r =
        setting.run(traced({"-e", "trace=" + testing::system_calls("fallocate,%fstatfs")}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(setting.key()), testing::compile_to_key_file(SOURCE));
  }
  Setting setting(in_place);
  const RunResult r =
      setting.run(traced({"-e", "trace=" + testing::system_calls("fallocate,%fstatfs,pwrite64"),
                          "-e", "inject=" + testing::injection("pwrite64:error=ENOSPC:when=1")}));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(setting.key()), OLD_KEY_FILE);
}

// A new key file is moved to its name by a rename that replaces nothing.
// Where the file system cannot rename so (EINVAL; ENOSYS from a kernel
// without the call), a new link puts it there instead, and where it has no
// links either (FAT), the name is first taken by an empty file that the
// new one replaces; any other failure is the run's, and leaves nothing at
// the name. A temporary name that cannot be removed after its link is
// never left as a second name of the key file: the run fails without one.
TEST(NewKeyFile, IsLinkedWhereTheFileSystemCannotRenameWithoutReplacing) {
#ifdef TARNKEY_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime makes calls of its own";
#endif
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  const Scenario fresh{"new", false, false, false};
  const struct {
    std::vector<std::string> faults;
    bool written;
  } cases[] = {
      {{"renameat2:error=EINVAL"}, true},
      {{"renameat2:error=ENOSYS"}, true},
      {{"renameat2:error=EIO"}, false},
      {{"renameat2:error=EINVAL", "linkat:error=EPERM"}, true},
      {{"renameat2:error=EINVAL", "linkat:error=EOPNOTSUPP"}, true},
      {{"renameat2:error=EINVAL", "unlinkat:error=EIO:when=1"}, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {
        "-f",        "-qq", "-o",
        "/dev/null", "-e",  "trace=" + testing::system_calls("renameat2,linkat,unlinkat")};
    std::string what;
    for (const std::string& fault : c.faults) {
      args.insert(args.end(), {"-e", "inject=" + testing::injection(fault)});
      what += fault + " ";
    }
    Setting setting(fresh);
    const RunResult r = setting.run(args);
    if (!c.written) {
      EXPECT_EQ(r.status, 1) << what << r.err;
      EXPECT_EQ(r.err, setting.key() + ": " + std::strerror(EIO) + "\n") << what;
      EXPECT_FALSE(testing::file_exists(setting.key())) << what;
    } else {
      EXPECT_EQ(r.status, 0) << what << ": " << r.err;
      EXPECT_EQ(read_file(setting.key()), testing::compile_to_key_file(SOURCE)) << what;
    }
    EXPECT_EQ(setting.strays(), std::vector<std::string>{}) << what;
  }
}

// The new key file starts under a temporary name that no file may have:
// a name that is taken is passed over for the next, and where every name
// tried is taken, the run fails with nothing left behind.
TEST(NewKeyFile, TakenTemporaryNameIsPassedOver) {
#ifdef TARNKEY_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime makes calls of its own";
#endif
  if (const auto why = testing::why_not_traceable()) GTEST_SKIP() << *why;
  const Scenario fresh{"new", false, false, false};
  int temporary = 0;  // which openat of the run creates the temporary file
  {
    Setting setting(fresh);
    const std::string trace = setting.scratch("trace");
    ASSERT_EQ(setting
                  .run({"-qq", "-X", "raw", "-o", trace, "-e",
                        "trace=" + testing::system_calls("openat")})
                  .status,
              0);
    temporary = testing::first_call_where(trace, "openat", [](const testing::Arguments& call) {
      return call.size() > 2 && (testing::raw_number(call[2]).value_or(0) & O_EXCL);
    });
  }
  ASSERT_GT(temporary, 0);
  for (const std::string& when : {std::to_string(temporary), std::to_string(temporary) + "+"}) {
    Setting setting(fresh);
    const RunResult r =
        setting.run({"-qq", "-o", "/dev/null", "-e", "trace=" + testing::system_calls("openat"),
                     "-e", "inject=" + testing::injection("openat:error=EEXIST:when=" + when)});
    if (when.back() == '+') {
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(r.err, setting.key() + ": " + std::strerror(EEXIST) + "\n");
      EXPECT_FALSE(testing::file_exists(setting.key()));
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(read_file(setting.key()), testing::compile_to_key_file(SOURCE));
    }
    EXPECT_EQ(setting.strays(), std::vector<std::string>{}) << when;
  }
}

INSTANTIATE_TEST_SUITE_P(
    KeyFiles, FaultInjection,
    ::testing::Values(Scenario{"replaced", true, false, false},
                      Scenario{"new", false, false, false},
                      Scenario{"hard_linked", true, true, false},
                      Scenario{"in_place", true, false, true},
                      Scenario{"append_only", true, false, false, true},
                      Scenario{"new_append_only", false, false, false, true},
                      Scenario{"dangling", false, false, false, false, true},
                      Scenario{"nohup", true, false, false, false, false, SIGHUP},
                      Scenario{"on_fuse", true, false, false, false, false, 0, true},
                      Scenario{"new_on_fuse", false, false, false, false, false, 0, true}),
    [](const ::testing::TestParamInfo<Scenario>& param) { return param.param.name; });

}  // namespace
}  // namespace tarnkey
