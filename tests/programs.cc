/*
 * Starts the binaries under test and reads the traces that strace leaves of them. The run and
 * start functions go through start_built, which lets program_command put the emulator in front
 * where there is one and hands the result to RunningProgram. On the trace side, first_call_with
 * and first_call_where share for_each_call, so both count in the same way: calls that do not match
 * still raise the count. The rest turns file metadata into values that a test can compare.
 */
#include "programs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace tarnkey::testing {

// With an emulator, the binary moves to the front of its own arguments: `prog` with {"-v"} becomes
// the emulator with {"prog", "-v"}.
Command program_command(const std::string& binary, std::vector<std::string> args) {
  if (EMULATOR.empty()) return {binary, std::move(args)};
  args.insert(args.begin(), binary);
  return {std::string(EMULATOR), std::move(args)};
}

namespace {
std::unique_ptr<RunningProgram> start_built(const std::string& binary, const RunOptions& options) {
  const Command command = program_command(binary, options.args);
  // Only the arguments differ from what the caller asked for; the copy carries all the other
  // options through unchanged.
  RunOptions through = options;
  through.args = command.args;
  return std::make_unique<RunningProgram>(command.binary, through);
}
}  // namespace

RunResult run_tarnkey(const RunOptions& options) {
  return start_built(TARNKEY_BINARY, options)->wait();
}
std::unique_ptr<RunningProgram> start_tarnkey(const RunOptions& options) {
  return start_built(TARNKEY_BINARY, options);
}
RunResult run_tarnkey_dump(const RunOptions& options) {
  return start_built(TARNKEY_DUMP_BINARY, options)->wait();
}

std::string system_calls(std::string_view calls) {
  struct Name {
    std::string_view call, here;
  };
#if defined(__i386__)
  // As the C library of 32-bit x86 makes them, with 64-bit offsets and
  // sizes.
  static constexpr Name NAMES[] = {
      {"fcntl", "fcntl64"},         {"newfstatat", "statx"}, {"fstat", "statx"},
      {"ftruncate", "ftruncate64"}, {"lseek", "_llseek"},    {"fchown", "fchown32"},
      {"getrlimit", "prlimit64"},   {"mmap", "mmap2"},       {"ppoll", "ppoll_time64"},
  };
#else
  // An array cannot have zero entries, so one pair that maps the empty name to itself stands in,
  // and names pass through unchanged.
  static constexpr Name NAMES[] = {{"", ""}};
#endif
  std::string named;
  // For "a,b", of size 3, `start` is 0, then 2, then 4, which ends the loop. With <= an empty name
  // after a final comma is still visited.
  for (std::size_t start = 0; start <= calls.size();) {
    std::size_t end = calls.find(',', start);
    if (end == std::string_view::npos) end = calls.size();
    std::string_view call = calls.substr(start, end - start);
    const bool optional = call.starts_with('?');  // strace's mark of a call that may be missing
    if (optional) call.remove_prefix(1);
    // The search goes on after a match, so a new pair must not have as its `call` what an earlier
    // pair has as its `here`, or the name would be replaced twice.
    for (const Name& name : NAMES)
      if (call == name.call) call = name.here;
    if (!named.empty()) named += ',';
    // The mark was taken off for the lookup and goes back before the new name: on 32-bit x86,
    // "?fstat" becomes "?statx".
    named += optional ? "?" : "";
    named += call;
    start = end + 1;
  }
  return named;
}

std::string injection(std::string_view rule) {
  // Without a colon, find gives npos; the minimum turns that into the size, so the whole rule is
  // taken as calls and the second substr is empty instead of throwing.
  const std::size_t colon = std::min(rule.find(':'), rule.size());
  return system_calls(rule.substr(0, colon)) + std::string(rule.substr(colon));
}

namespace {
// Each line of `call` in `trace`, with the count of that call so far.
void for_each_call(const std::string& trace, std::string_view call,
                   const std::function<bool(const std::string& line, int count)>& found) {
  std::ifstream in(trace);
  // The parenthesis keeps "open" from matching the lines of "openat".
  const std::string start = std::string(call) + "(";
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    // The count rises for each line of this call, whether or not `found` accepts it, since
    // strace's "when=" counts them all.
    if (line.starts_with(start) && found(line, ++count)) return;
  }
}

// The arguments of a traced call's line: split at its top-level commas,
// with strings (where strace escapes quotes), arrays and structures whole.
Arguments arguments_of(const std::string& line) {
  // There is an argument to append to from the start, so a call without arguments gives one empty
  // string, not an empty list.
  Arguments args(1);
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = line.find('(') + 1; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      args.back() += c;
      // The character after a backslash is taken at once, so an escaped quote does not end the
      // string; `c` is still the backslash below, which keeps `quoted` true.
      if (c == '\\' && i + 1 < line.size()) args.back() += line[++i];
      quoted = c != '"';
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}' || (c == ')' && depth > 0)) {
      --depth;
    } else if (c == ')') {
      // The parenthesis that closes the call itself ends the scan, which leaves out the result:
      // `f(3, "a,b") = 0` gives 3 and "a,b", the latter with its quotes.
      break;
    } else if (c == ',' && depth == 0) {
      args.emplace_back();
      continue;
    }
    if (c != ' ' || !args.back().empty()) args.back() += c;
  }
  return args;
}
}  // namespace

// With no `texts`, the first call of that name matches.
int first_call_with(const std::string& trace, std::string_view call,
                    std::initializer_list<std::string_view> texts) {
  int which = 0;
  for_each_call(trace, call, [&](const std::string& line, int count) {
    if (!std::all_of(texts.begin(), texts.end(),
                     [&](std::string_view text) { return line.find(text) != std::string::npos; }))
      return false;
    which = count;
    return true;
  });
  return which;
}

int first_call_where(const std::string& trace, std::string_view call,
                     const std::function<bool(const Arguments&)>& holds) {
  int which = 0;
  for_each_call(trace, call, [&](const std::string& line, int count) {
    if (!holds(arguments_of(line))) return false;
    which = count;
    return true;
  });
  return which;
}

std::optional<unsigned long long> raw_number(const std::string& argument) {
  std::size_t used = 0;
  // What stoull throws for text that is no number and for a number too large both derive from
  // logic_error, so either ends as nullopt.
  try {
    const unsigned long long number = std::stoull(argument, &used, 0);
    // stoull stops quietly at the first character it cannot use, as in "0x1|0x2", and wraps a
    // negative number round to a large one; both are refused here.
    if (used == argument.size() && !argument.starts_with('-')) return number;
  } catch (const std::logic_error&) {
  }
  return std::nullopt;
}

std::optional<std::string> why_not_traceable(const char* tool) {
  if (access(tool, X_OK) != 0) return std::string("no ") + tool;
  if (!EMULATOR.empty())
    return std::string(tool) + " would follow the emulator " + std::string(EMULATOR) +
           ", not the program";
  return std::nullopt;
}

// A failed stat fails the test but does not stop it: the fields then come from the zeroed
// structure. The mask drops the file type and keeps the setuid, setgid and sticky bits, so 0100644
// gives 0644.
FileState state_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return {read_file(path), st.st_mode & 07777, st.st_uid, st.st_gid};
}

// GoogleTest finds this through the namespace of FileState, so the two must stay together.
void PrintTo(const FileState& state, std::ostream* out) {
  *out << state.bytes.size() << " bytes, mode " << std::oct << state.mode << std::dec << ", owner "
       << state.owner << ":" << state.group;
}

ino_t inode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

}  // namespace tarnkey::testing
