/*
 * Runs a program in a forked child with its standard streams on files, and prepares the
 * directories, mounts and file systems that such runs need. RunningProgram's constructor starts
 * the child, and wait() reaps it and reads the output files back; run_program does both in one
 * call. Whatever mounts something first enters a mount namespace of the test process's own, which
 * the child processes inherit. Where a mount cannot be made, the object stays unmounted, and the
 * two file system classes keep the reason in why_not_. Destructors undo what was set up.
 */
#include "run_program.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tarnkey::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnkey-test-XXXXXX").string();
  // mkdtemp writes the name it chose over the X's in place, so `pattern` holds the real path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overloads that take an error code do not report a failed removal by throwing, which in a
  // destructor would end the test program.
  std::error_code ignored;
  // A test may have left a directory without write permission.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::entries_of(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  // The iterator gives entries in no fixed order; sorted, the list can be compared with an
  // expected one.
  std::sort(names.begin(), names.end());
  return names;
}

bool can_run_unprivileged() { return geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0; }

// The "--" ends setpriv's own options, so that what follows, dashes included, belongs to the
// command: `prog` with {"-v"} ends up as "... -- prog -v".
Command unprivileged(const Command& command) {
  Command as_nobody{"/usr/bin/setpriv",
                    {"--reuid=65534", "--regid=65534", "--clear-groups", "--", command.binary}};
  as_nobody.args.insert(as_nobody.args.end(), command.args.begin(), command.args.end());
  return as_nobody;
}

// `in_child` runs before setpriv is started, so it still has the user and group of the test.
RunResult run_unprivileged(const Command& command, std::function<void()> in_child) {
  const Command as_nobody = unprivileged(command);
  return run_program(as_nobody.binary, {.args = as_nobody.args, .in_child = std::move(in_child)});
}

// A returned value is the reason for failure; nullopt means the namespace is there. The static
// runs unshare once per process, and later calls get the same answer.
std::optional<std::string> own_mount_namespace() {
  static const std::optional<std::string> why_not = []() -> std::optional<std::string> {
    if (unshare(CLONE_NEWNS) != 0)
      return std::string("cannot have a mount namespace of the test's own: ") +
             std::strerror(errno);
    // Else a mount under a shared one would still propagate to the
    // machine's.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("cannot make the test's mounts private: ") + std::strerror(errno);
    return std::nullopt;
  }();
  return why_not;
}

Mount Mount::tmpfs(const std::string& at, const std::string& options) {
  return of("tmpfs", at, options);
}

Mount Mount::of(const std::string& type, const std::string& at, const std::string& options) {
  // A value here means that there is no namespace of our own, and mounting anyway would change the
  // machine's mounts.
  if (own_mount_namespace()) return Mount("");
  return Mount(mount("tarnkey-test", at.c_str(), type.c_str(), 0, options.c_str()) == 0 ? at : "");
}

Mount Mount::bind(const std::string& from, const std::string& at, bool read_only) {
  if (own_mount_namespace()) return Mount("");
  if (mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) return Mount("");
  Mount made(at);
  // Linux ignores the read-only flag on the call that makes a bind, so it takes a second call that
  // remounts it.
  if (read_only &&
      mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    return Mount("");  // `made` undoes the bind
  return made;
}

Mount::~Mount() {
  // MNT_DETACH takes the mount out of the tree even while something still has a file open in it.
  if (mounted()) umount2(at_.c_str(), MNT_DETACH);
}

void fill_file_system(const std::string& directory) {
  const int fd = open((directory + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot fill " + directory);
  // Until a write after the last fsync fails at once: a file system that
  // allocates late reserves room for metadata it may not need, and frees
  // it only once the data is written out.
  const std::string block(1024, 'f');
  for (bool wrote = true; wrote;) {
    // A pass that writes nothing ends the loop. If the first pass writes 100 blocks and fsync then
    // frees room for 3, the second writes those 3, and the third finds no room and is the last.
    wrote = false;
    while (write(fd, block.data(), block.size()) > 0) wrote = true;
    if (fsync(fd) != 0) break;
  }
  // The filler file stays, so the file system is still full on return.
  close(fd);
}

// Called in the child before execve, because ignored signals and the signal mask both survive it
// and the program would otherwise inherit them from whatever started the tests.
void default_signals() {
  // Through the kernel's own call: the C library refuses to touch the two
  // signals it keeps for its threads, which are the ones make ignores. An
  // action of zeros is the default one with nothing blocked while it runs,
  // however the kernel lays the structure out. (SIGKILL and SIGSTOP
  // refuse, and are at their default anyway.)
  const unsigned long default_action[16] = {};
  // The last argument is the size in bytes of the kernel's signal set, and the kernel refuses a
  // wrong one: with NSIG at 65, 65 / 8 gives 8.
  for (int sig = 1; sig < NSIG; ++sig)
    syscall(SYS_rt_sigaction, sig, default_action, nullptr, NSIG / 8);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Gives a function for RunOptions::in_child, so that the limit binds the child and not the test;
// `bytes` is captured by value because the function runs later. A write past the limit raises
// SIGXFSZ, which default_signals has put back to its default of ending the program.
std::function<void()> file_size_limit(std::size_t bytes) {
  return [bytes] {
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
}

void no_core_dump() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// The pointers lead into texts_, so they are filled only once it has its final contents, and it
// must not change afterwards. The null at the end is how execve finds the end of the list: two
// texts make three pointers.
ExecTexts::ExecTexts(std::vector<std::string> texts) : texts_(std::move(texts)) {
  for (std::string& text : texts_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
}

// copy_file brings the source's mode along, so chmod then opens the copy to other users, such as
// the one that `unprivileged` switches to. That user must also be able to enter `directory`, and
// mkdtemp makes its directories for the owner alone.
std::string copy_for_everyone(const std::string& binary, const std::string& directory) {
  const std::string copy = directory + "/" + std::filesystem::path(binary).filename().string();
  std::filesystem::copy_file(binary, copy, std::filesystem::copy_options::overwrite_existing);
  if (chmod(copy.c_str(), 0755) != 0) throw std::runtime_error("cannot chmod " + copy);
  return copy;
}

namespace {
// Why a file system cannot be mounted here: one of the programs or devices
// that it `needs` is missing, or the test can have no mount namespace.
std::optional<std::string> why_no_mount(std::initializer_list<std::string> needs) {
  // Files are checked first, so a missing tool is reported without moving the test into a new
  // namespace.
  for (const std::string& needed : needs)
    if (access(needed.c_str(), F_OK) != 0) return "no " + needed + " here";
  return own_mount_namespace();
}

// The caller's options come after these defaults. -F lets mkfs work on a plain file, and -m 0
// holds no blocks back for root.
std::vector<std::string> ext_options(const std::vector<std::string>& options) {
  std::vector<std::string> args = {"-q", "-F", "-b", "1024", "-m", "0"};
  args.insert(args.end(), options.begin(), options.end());
  return args;
}
}  // namespace

// The image is 2 << 20 bytes, or 2 MiB.
LoopFileSystem::LoopFileSystem(const std::string& directory, const std::string& mkfs,
                               const std::vector<std::string>& options)
    : LoopFileSystem(directory, mkfs, ext_options(options), std::size_t{2} << 20) {}

LoopFileSystem::LoopFileSystem(const std::string& directory, const std::string& mkfs,
                               const std::vector<std::string>& args, std::size_t bytes)
    : path_(directory + "/fs") {
  if (const auto why = why_no_mount({mkfs})) {
    why_not_ = *why;
    return;
  }
  const std::string image = directory + "/fs.img";
  std::filesystem::create_directory(path_);
  write_file(image, "");
  std::filesystem::resize_file(image, bytes);
  std::vector<std::string> all = args;
  all.push_back(image);
  // The mount is tried only when mkfs succeeded; either failure leaves its error output in
  // why_not_ for the test to show.
  if (const RunResult made = run_program(mkfs, {.args = all}); made.status != 0) {
    why_not_ = "cannot make a file system: " + made.err;
  } else if (const RunResult mounted =
                 run_program("/usr/bin/mount", {.args = {"-o", "loop", image, path_}});
             mounted.status != 0) {
    why_not_ = "cannot mount a file system: " + mounted.err;
  }
}

LoopFileSystem::~LoopFileSystem() {
  if (mounted()) umount2(path_.c_str(), MNT_DETACH);
}

FuseFileSystem::FuseFileSystem(const std::string& directory, const std::string& kind)
    : path_(directory + "/fs"), image_(directory + "/fs.img") {
  const bool fat = kind == "fat";
  const std::string mkfs = fat ? "/usr/sbin/mkfs.vfat" : "/usr/sbin/mkfs.exfat";
  const std::string daemon = fat ? "/usr/bin/fusefat" : "/usr/sbin/mount.exfat-fuse";
  if (const auto why = why_no_mount({"/dev/fuse", mkfs, daemon})) {
    why_not_ = *why;
    return;
  }
  std::filesystem::create_directory(path_);
  write_file(image_, "");
  std::filesystem::resize_file(image_, 8 << 20);
  if (const RunResult made = run_program(mkfs, {.args = {image_}}); made.status != 0) {
    why_not_ = "cannot make the file system: " + made.err;
    return;
  }
  // exfat-fuse takes a block device only.
  std::string device = image_;
  if (!fat) {
    const RunResult loop = run_program("/usr/sbin/losetup", {.args = {"--find", "--show", image_}});
    if (loop.status != 0) {
      why_not_ = "cannot make a loop device: " + loop.err;
      return;
    }
    // losetup prints the device with a newline, so "/dev/loop0\n" is cut to "/dev/loop0". loop_
    // stays empty for fat, which mounts the image itself, and so nothing is detached below.
    device = loop_ = loop.out.substr(0, loop.out.find('\n'));
  }
  const std::vector<std::string> args = fat ? std::vector<std::string>{"-o", "rw+", device, path_}
                                            : std::vector<std::string>{"-o", "rw", device, path_};
  // There is no return on failure here, so that the loop device is still detached below.
  if (const RunResult mounted = run_program(daemon, {.args = args}); mounted.status != 0)
    why_not_ = "cannot mount the file system: " + mounted.err;
  // Detached now, the device goes by itself once the daemon lets it go,
  // however the test ends.
  if (!loop_.empty()) run_program("/usr/sbin/losetup", {.args = {"-d", loop_}});
}

FuseFileSystem::~FuseFileSystem() {
  // An empty reason means that each step went through, the mount included.
  if (why_not_.empty()) umount2(path_.c_str(), 0);
}

// A file that cannot be opened reads as empty, with no error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
  // symlink_status does not follow links, so a link whose target is gone still counts as existing.
  return std::filesystem::symlink_status(path).type() != std::filesystem::file_type::not_found;
}

RunningProgram::RunningProgram(const std::string& binary, const RunOptions& options) {
  // An `input` that is set but empty still wins over stdin_path and gives the program an empty
  // file.
  const std::string in_path = options.input ? scratch_ / "stdin" : options.stdin_path;
  if (options.input) write_file(in_path, *options.input);
  const std::string out_path = scratch_ / "stdout";
  const std::string err_path = scratch_ / "stderr";

  std::vector<std::string> argv_text{binary};
  argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
  ExecTexts argv(std::move(argv_text));
  // The program gets only the variables in options.env and none of the test's own. Both lists are
  // built before the fork, so the child finds them ready.
  ExecTexts envp(options.env);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The files are opened before chdir, so a relative stdin_path is taken from the test's
    // directory. A relative `binary` is resolved after it, from options.cwd.
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Status 126 marks a failed setup and 127 a failed execve. _exit keeps the child from running
    // the test's exit handlers or flushing its copy of buffered output.
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(options.cwd.c_str()) != 0)
      _exit(126);
    default_signals();
    // Run after default_signals, so that signal settings made here last, and after the
    // redirection, so that what it prints to the standard streams is captured.
    if (options.in_child) options.in_child();
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
}

RunningProgram::~RunningProgram() {
  // Waits for a program that nobody waited for, so that it leaves no zombie and has ended before
  // scratch_ is removed. This blocks until the program ends by itself.
  if (pid_ > 0) static_cast<void>(wait());
}

// To be called once: it sets pid_ to -1, which also tells the destructor that there is nothing
// left to reap.
RunResult RunningProgram::wait() {
  int wait_status = 0;
  rusage usage{};
  // Tries again when a signal interrupts the call.
  while (wait4(pid_, &wait_status, 0, &usage) < 0) {
  }
  pid_ = -1;
  RunResult result;
  result.peak_resident_kib = usage.ru_maxrss;
  // As a shell reports it: an exit with 3 gives 3, and death by SIGKILL, signal 9, gives 128 + 9 =
  // 137.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  result.out = read_file(scratch_ / "stdout");
  result.err = read_file(scratch_ / "stderr");
  return result;
}

RunResult run_program(const std::string& binary, const RunOptions& options) {
  return RunningProgram(binary, options).wait();
}

}  // namespace tarnkey::testing
