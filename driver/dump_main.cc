// tarnkey-dump: prints a key file as source text that tarnkey compiles back
// to the same bytes. Status 0 on success, 1 otherwise.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <string>
#include <variant>

#include "driver/arguments.h"
#include "driver/fd_writer.h"
#include "driver/paths.h"
#include "driver/program.h"
#include "driver/system_error.h"
#include "keyfile/dump.h"
#include "keyfile/format.h"
#include "keyfile/reader.h"

namespace tarnkey {
namespace {

constexpr std::string_view DUMP_USAGE = "usage: tarnkey-dump [-V] [keyfile]\n";
constexpr std::string_view DUMP_HELP =
    "usage: tarnkey-dump [-V] [keyfile]\n"
    "Print a key file of tarnkey as source text that compiles back to the same\n"
    "bytes.\n"
    "\n"
    "  keyfile        the key file; - reads standard input\n"
    "                 (default: $TARNKEY, else tarn.ini in the home directory)\n"
    "  -V, --version  print the version and exit\n"
    "  -h, --help     print this help and exit\n"
    "\n"
    "The home directory is $HOME, else $INIT, else the current directory.\n"
    "See tarnkey-dump(1), and tarnkey(5) for the source language.\n";

// A key file is never larger than KEY_FILE_MAX_SIZE; one byte more is read
// so that the reader sees that something follows, without reading a huge
// foreign file whole.
using FileBuffer = std::array<unsigned char, KEY_FILE_MAX_SIZE + 1>;

/// Reads at most the buffer's size from `name` ("-" is standard input).
/// Returns the byte count, or -1 with errno set.
ssize_t read_bounded(const std::string& name, FileBuffer& buffer) {
  const int fd = name == "-" ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t size = 0;
  while (size < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + size, buffer.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      if (fd != STDIN_FILENO) ::close(fd);
      errno = err;
      return -1;
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  if (fd != STDIN_FILENO) ::close(fd);
  return static_cast<ssize_t>(size);
}

int dump(const std::string& name, FdWriter& out, MessageSink& err) {
  FileBuffer buffer;
  const ssize_t size = read_bounded(name, buffer);
  if (size < 0) {
    report_system_error(err, name, errno);
    return 1;
  }
  const auto result = read_key_file({buffer.data(), static_cast<std::size_t>(size)});
  if (const auto* error = std::get_if<ReadError>(&result)) {
    char offset[24];
    err.write("tarnkey-dump: ");
    err.write(name);
    err.write(": offset ");
    err.write({offset, std::to_chars(offset, offset + sizeof offset, error->offset).ptr});
    err.write(": ");
    err.write(error->message);
    err.write("\n");
    return 1;
  }
  out.write(format_source(std::get<KeyFileContents>(result)));
  if (out.flush()) return 0;
  const int saved = errno;
  report_system_error(err, "tarnkey-dump: standard output", saved);
  return 1;
}

int run(int argc, const char* const* argv, FdWriter& out, MessageSink& err) {
  const char* const* argument = argv + 1;
  int remaining = argc - 1;
  if (remaining > 0 && (*argument)[0] == '-' && (*argument)[1] != '\0') {
    const std::string_view option = *argument;
    if (option[1] == 'V' || option == "--version") return print_version("tarnkey-dump", out, err);
    if (option == "-h" || option == "--help")
      return print_help("tarnkey-dump", DUMP_HELP, out, err);
    err.write(DUMP_USAGE);
    return 1;
  }
  if (remaining > 1) {
    err.write(DUMP_USAGE);
    return 1;
  }
  return dump(remaining == 1 ? std::string(*argument) : default_key_file(err), out, err);
}

}  // namespace
}  // namespace tarnkey

int main(int argc, char** argv) {
  return tarnkey::program_main("tarnkey-dump", tarnkey::run, argc, argv);
}
