// What the programs need of the operating system, behind one interface
// with two implementations, driver/posix/ and driver/windows/, of which
// CMake builds the one for the target. Every text here is UTF-8: an
// implementation converts at the system's edge. No function throws, but
// for std::bad_alloc; failures come back as SystemError values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tarnkey::platform {

/// An error as the system numbers it: errno on POSIX, a Win32 error code
/// on Windows.
struct SystemError {
  int code = 0;
};

/// The system's description of `error`, without a line end.
std::string describe(SystemError error);

/// The separator between a directory and a name: '/', or '\' on Windows.
char path_separator();

/// The value of the environment variable `name`, or nullopt when it is not
/// set. An empty value is a value.
std::optional<std::string> environment(const char* name);

/// Standard output and standard error. Bytes go out as they are, with no
/// line end translated.
enum class Stream { output, error };

/// Writes all of `bytes` to `stream`; returns the error of a failed write.
std::optional<SystemError> write_stream(Stream stream, std::string_view bytes);

/// Which file something was read from, so that the key file is never
/// written over it. `known` is false for what is not a regular file (a
/// pipe, a terminal): writing a key file cannot destroy that.
struct FileIdentity {
  bool known = false;
  std::uint64_t device = 0;
  std::uint64_t file = 0;
};

/// A file opened for reading, in binary: its bytes come as they are.
class InputFile {
 public:
  /// Opens `name`; "-" is standard input.
  static std::variant<InputFile, SystemError> open(std::string_view name);

  InputFile(InputFile&& other) noexcept : handle_(other.handle_), owned_(other.owned_) {
    other.owned_ = false;
  }
  InputFile& operator=(InputFile&&) = delete;
  ~InputFile();

  struct Read {
    std::size_t bytes;                 // 0 at the end of the file
    std::optional<SystemError> error;  // set when the read failed
  };
  /// Reads at most `into.size()` bytes.
  Read read(std::span<unsigned char> into);

  /// The file's identity; see FileIdentity.
  FileIdentity identity() const;

 private:
  InputFile(std::intptr_t handle, bool owned) : handle_(handle), owned_(owned) {}

  std::intptr_t handle_;  // a descriptor, or a Windows HANDLE
  bool owned_;            // closed by the destructor; standard input is not
};

/// Why a key file was not written, or not written safely.
struct WriteFailure {
  enum class Kind {
    own_source,  // the target is the source itself: nothing was written
    system,      // a call failed with `error`
  };
  Kind kind;
  SystemError error{};
};

/// Makes the process ready to replace a key file: an interrupt during the
/// replacement removes the temporary file, and a file size limit fails a
/// write instead of ending the process. Call once, before replace_file.
void prepare_for_replacing();

/// Replaces the file `name` with `bytes`, unless `name` is the file that
/// `source` identifies (also through a link): that is refused with
/// Kind::own_source before anything is written.
///
/// A regular file, or a name that does not exist yet, is replaced whole:
/// the bytes go to a new temporary file with a short name of its own in the
/// same directory, which is flushed to disk, given the old file's owner,
/// mode or attributes, and moved over the target, durably. A symbolic link
/// is followed: the file it points to is replaced and the link stays. On a
/// failure before the move, the temporary file is removed and the old file
/// is exactly as it was. If only making the move durable fails, the new key
/// file is in place and the failure is returned all the same.
///
/// Written in place, under an exclusive lock, are: anything that exists and
/// is not a regular file (a device, a FIFO); a regular file with more than
/// one name, so that every name sees the new key file; and a regular file
/// whose directory cannot take a temporary file. For a regular file, room
/// for the new size is reserved first, so that a full disk or a file-size
/// limit fails before any old byte changes; then the bytes are written from
/// the start, the file is cut to their size and flushed. Only an I/O error
/// in the middle of that write can leave it torn.
///
/// A directory is refused, and so is a file that the user may not write.
std::optional<WriteFailure> replace_file(std::string_view name,
                                         std::span<const unsigned char> bytes,
                                         const FileIdentity& source);

}  // namespace tarnkey::platform

namespace tarnkey {

/// The work of a program, given its arguments in UTF-8; returns the exit
/// status. Each program defines it; the platform's own entry point calls it.
int program_entry(int argc, const char* const* argv);

}  // namespace tarnkey
