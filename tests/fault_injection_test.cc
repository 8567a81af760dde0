// Every system call of a run fails once: the run is traced to list its
// calls, then repeated once for each call and fault, with that one call
// made to fail, to be interrupted by SIGINT or by another signal that ends
// a run, or, for a write, to take no byte (strace's fault injection). Whatever happens, the run
// ends with status 0 and the whole new key file, with status 1, a message, and the old key file or
// the whole new one, or by the signal with the old or the whole new one: never a torn file, names
// of one file that differ, or a temporary file left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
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
  bool old_file;      // a key file exists before the run
  bool hard_linked;   // ... with a second name
  bool unprivileged;  // ... in a directory that the user cannot write
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// One key file to write and the files around it.
class Setting {
 public:
  explicit Setting(const Scenario& scenario) : scenario_(scenario) {
    write_file(dir_ / "src", SOURCE);
    bool ok = chmod(dir_.path().c_str(), 0777) == 0 && chmod(source().c_str(), 0644) == 0 &&
              mkdir((dir_ / "keys").c_str(), 0755) == 0;
    if (scenario.old_file) {
      write_file(key(), OLD_KEY_FILE);
      if (scenario.hard_linked) ok = ok && link(key().c_str(), (dir_ / "keys/other").c_str()) == 0;
    }
    if (scenario.unprivileged) {
      ok = ok && chown(key().c_str(), 65534, 65534) == 0 &&
           chmod((dir_ / "keys").c_str(), 0555) == 0;
      // strace runs as the other user too and must reach the program,
      // but the build may sit in a directory that only its owner can enter.
      ok = ok && testing::copy_for_everyone(TARNKEY_BINARY, dir_.path()) == program();
    }
    if (!ok) ADD_FAILURE() << "cannot set up " << scenario.name;
  }
  ~Setting() { static_cast<void>(chmod((dir_ / "keys").c_str(), 0755)); }

  std::string key() const { return dir_ / "keys/out"; }
  std::string source() const { return dir_ / "src"; }
  std::string program() const { return scenario_.unprivileged ? dir_ / "tarnkey" : TARNKEY_BINARY; }
  std::string scratch(const std::string& name) const { return dir_ / name; }

  // The run, traced by strace with `strace_args`, as the scenario's user.
  RunResult run(const std::vector<std::string>& strace_args) const {
    std::vector<std::string> args = strace_args;
    args.insert(args.end(), {program(), "-o", key(), source()});
    if (!scenario_.unprivileged)
      return testing::run_program(STRACE, {.args = args, .in_child = testing::no_core_dump});
    return testing::run_unprivileged({STRACE, args}, testing::no_core_dump);
  }

  // What the key file's directory holds besides the key file's names.
  std::vector<std::string> strays() const {
    std::vector<std::string> names;
    for (const std::string& name : TempDir::entries_of(dir_ / "keys"))
      if (name != "out" && name != "other") names.push_back(name);
    return names;
  }

 private:
  Scenario scenario_;
  TempDir dir_;
};

struct Call {
  std::string name;
  int occurrence;  // 1 for the first call of that name in the process
};

// The calls of a clean run in order, from the first that names the
// source: the C library's own start-up before it is not ours to test.
std::vector<Call> calls_of_a_clean_run(const Scenario& scenario) {
  Setting setting(scenario);
  const std::string trace = setting.scratch("trace");
  RunResult r = setting.run({"-f", "-qq", "-o", trace});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<Call> calls;
  std::map<std::string, int> seen;
  bool ours = false;
  std::ifstream in(trace);
  const std::regex call(R"(^(?:\d+ +)?([a-z_0-9]+)\()");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, call)) continue;
    const std::string name = m[1].str();
    const int occurrence = ++seen[name];
    if (name != "execve" && line.find(setting.source()) != std::string::npos) ours = true;
    if (ours && name != "exit_group") calls.push_back({name, occurrence});
  }
  return calls;
}

bool is_write(const std::string& call) {
  return call == "write" || call == "pwrite64" || call == "writev" || call == "pwritev";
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
std::vector<Fault> faults_at(const Call& call, std::size_t index) {
  const std::string when = ":when=" + std::to_string(call.occurrence);
  const auto& [number, name] = MORE_SIGNALS[index % std::size(MORE_SIGNALS)];
  std::vector<Fault> faults = {
      {call.name + ":error=" + error_for(call.name) + when, 0, error_for(call.name)},
      {call.name + ":signal=SIGINT" + when, SIGINT},
      {call.name + ":signal=" + name + when, number}};
  if (is_write(call.name)) faults.push_back({call.name + ":retval=0" + when});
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
  const std::string fresh = testing::compile_to_key_file(SOURCE);
  const std::vector<Call> calls = calls_of_a_clean_run(scenario);
  ASSERT_GT(calls.size(), 10u);

  int failed_runs = 0;
  for (std::size_t index = 0; index < calls.size(); ++index) {
    const Call& c = calls[index];
    for (const Fault& fault : faults_at(c, index)) {
      const std::string what = c.name + " #" + std::to_string(c.occurrence) + ": " + fault.inject;
      Setting setting(scenario);
      RunResult r = setting.run({"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + c.name, "-e",
                                 "inject=" + fault.inject});
      const std::optional<std::string> key = testing::file_exists(setting.key())
                                                 ? std::optional(read_file(setting.key()))
                                                 : std::nullopt;
      const std::optional<std::string> old =
          scenario.old_file ? std::optional(OLD_KEY_FILE) : std::nullopt;
      if (r.status == 0) {
        EXPECT_EQ(key, fresh) << what;
        EXPECT_EQ(r.err, "") << what;
      } else if (fault.signal != 0 && r.status == 128 + fault.signal) {
        EXPECT_TRUE(key == old || key == fresh)
            << what << " left " << (key ? std::to_string(key->size()) + " bytes" : "no file");
      } else {
        ++failed_runs;
        EXPECT_EQ(r.status, 1) << what << ": " << r.err;
        // A failed call is reported as the error it failed with.
        if (!fault.error.empty()) {
          EXPECT_NE(r.err.find(describe(fault.error)), std::string::npos) << what << ": " << r.err;
        }
        EXPECT_TRUE(!r.err.empty() && r.err.back() == '\n') << what;
        EXPECT_TRUE(key == old || key == fresh)
            << what << " left " << (key ? std::to_string(key->size()) + " bytes" : "no file");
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

INSTANTIATE_TEST_SUITE_P(KeyFiles, FaultInjection,
                         ::testing::Values(Scenario{"replaced", true, false, false},
                                           Scenario{"new", false, false, false},
                                           Scenario{"hard_linked", true, true, false},
                                           Scenario{"in_place", true, false, true}),
                         [](const ::testing::TestParamInfo<Scenario>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace tarnkey
