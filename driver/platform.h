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
#include <vector>

#include "vocabulary/byte_reader.h"

namespace tarnkey::platform {

/// An error as the system numbers it (vocabulary/byte_reader.h).
using SystemError = tarnkey::SystemError;

/// The system's description of `error`, without a line end.
std::string describe(SystemError error);

/// The separator between a directory and a name: '/', or '\' on Windows.
char path_separator();

/// Whether `argument` asks for help in the system's own way: "/?" on
/// Windows. On POSIX systems nothing does, and "/?" is a file name.
bool asks_for_help(std::string_view argument);

/// `text`, with "\n" line ends, as this system's text files have it: with
/// CR LF line ends on Windows.
std::string as_system_text(std::string_view text);

/// A program's help, written for POSIX systems ("$HOME", "tarnkey(5)"), as
/// this system's users write it: on Windows, "%HOME%" and the HTML pages of
/// the zip ("doc\tarnkey.5.html").
std::string help_for_this_system(std::string_view help);

/// The value of the environment variable `name`, or nullopt when it is not
/// set. An empty value is a value.
std::optional<std::string> environment(const char* name);

/// Standard output and standard error. Bytes go out as they are, with no
/// line end translated.
enum class Stream { output, error };

/// Writes all of `bytes` to `stream`; returns the error of a failed write.
std::optional<SystemError> write_stream(Stream stream, std::string_view bytes);

/// Whether standard input is a terminal, where a person types.
bool input_is_terminal();

/// Makes a write to a pipe that no one reads fail (EPIPE), rather than end
/// the process by a signal, so that a program can say so and end with its
/// own status. Returns the error where the system refuses; nothing to do
/// where there is no such signal.
std::optional<SystemError> fail_writes_to_closed_pipes();

/// Where bytes are read from, a block at a time (vocabulary/byte_reader.h).
using Reader = tarnkey::ByteReader;

/// A file opened for reading, in binary: its bytes come as they are.
class InputFile final : public Reader {
 public:
  /// Opens `name`; "-" is standard input. The name must outlive the file:
  /// replace_file follows it again to see where the source lives.
  static std::variant<InputFile, SystemError> open(std::string_view name);

  InputFile(InputFile&& other) noexcept
      : Reader(), handle_(other.handle_), owned_(other.owned_), name_(other.name_) {
    other.owned_ = false;
  }
  InputFile& operator=(InputFile&&) = delete;
  ~InputFile();

  Read read(std::span<unsigned char> into) override;

  /// The system's handle of the file and the name it was opened by, for
  /// replace_file.
  std::intptr_t handle() const { return handle_; }
  std::string_view name() const { return name_; }

 private:
  InputFile(std::intptr_t handle, bool owned, std::string_view name)
      : handle_(handle), owned_(owned), name_(name) {}

  std::intptr_t handle_;  // a descriptor, or a Windows HANDLE
  bool owned_;            // closed by the destructor; standard input is not
  std::string_view name_;
};

/// Whether `error` says that a file does not exist.
bool is_missing_file(SystemError error);

/// Standard input's terminal taking key presses, for tarnkey-dump -k: in
/// raw mode, without echo, so that every key arrives as the bytes the
/// terminal sends for it. The terminal's settings are put back when the
/// session stops or ends, and on every signal that ends the process, before
/// it does.
class KeyboardSession {
 public:
  KeyboardSession() = default;
  KeyboardSession(const KeyboardSession&) = delete;
  KeyboardSession& operator=(const KeyboardSession&) = delete;
  ~KeyboardSession() { stop(); }

  enum class Refusal {
    not_a_terminal,    // standard input is a file or a pipe
    no_key_sequences,  // the console does not send keys as escape sequences
  };
  /// Starts the session. Returns why it cannot, or the error of a call that
  /// failed; nothing when it runs.
  std::optional<std::variant<Refusal, SystemError>> start();

  struct Press {
    // unsent: a key that terminals send a sequence for (Up, F5) came with
    // none, as where a console gives no virtual terminal input for it.
    enum class Kind { key, idle, closed, failed, unsent };
    Kind kind;
    SystemError error{};  // Kind::failed
  };
  /// Waits at most `idle_ms` for a key. Its bytes, those that arrive within
  /// `pause_ms` of each other, replace `bytes`. Kind::idle when no key came,
  /// Kind::closed when the terminal is gone.
  Press next(std::vector<unsigned char>& bytes, int idle_ms, int pause_ms);

  /// Puts the terminal's settings back. Calling it again does nothing.
  void stop();

 private:
  bool started_ = false;
};

/// How long a lock that another program holds on a key file to be written
/// in place is waited for.
inline constexpr int LOCK_WAIT_SECONDS = 3;

/// Why a key file was not written, or not written safely.
struct WriteFailure {
  enum class Kind {
    own_source,      // the target is the source itself: nothing was written
    unknown_source,  // the system cannot tell the target from the source: nothing was written
    closed_output,   // the target is a standard descriptor that was closed when the run began
    terminal,        // the target is a descriptor that is a terminal: nothing was written
    locked,          // another program held a lock on a file to be written in place, for seconds
    system,          // a call failed with `error`
  };
  Kind kind;
  SystemError error{};
  int descriptor = -1;  // Kind::closed_output: which one, 0, 1 or 2
};

/// What is written: a key file, or text, which a terminal may be given.
enum class Content { key_file, text };

/// Writes `bytes` as the key file `name`, unless that would write over
/// `source`, the file the key file was compiled from: that is refused with
/// Kind::own_source before anything is written. It is the source when it is
/// the same file (through any link) or the same name in the same directory
/// (an editor may have saved the source anew meanwhile); both are looked at
/// again just before the new file takes its place.
///
/// The system follows the name, with its own rules, and decides what it
/// is: a link that it would not follow for this user (a link planted by
/// another user in a sticky directory) is refused as the system refuses
/// it, and an existing file is opened as the shell's `>` opens it, without
/// cutting it, so that what the system refuses the shell (another user's
/// file or FIFO in a sticky directory, with fs.protected_regular or
/// fs.protected_fifos on) it refuses here. Every later step works from the
/// directory that holds the file the system found, and checks that it
/// still holds that file; a name that did not exist is only created, never
/// written over. A dangling link of the user's own is followed as the
/// system's own creation through it would, with the signals held from
/// that creation until the empty file it made is replaced or removed. On a
/// file system that does not keep inode numbers (FUSE, network file
/// systems), a file of the source's size and bytes on the source's device
/// is the source.
///
/// "-", and on POSIX systems an entry of the directory of the process's
/// descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N,
/// /proc/thread-self/fd/N, also through a link), is written through that
/// descriptor at its offset, never truncated or replaced; Kind::closed_output
/// where it is a standard one that was closed when the program started, and
/// Kind::terminal where it is a terminal, which would show the binary key
/// file as a screen of bytes and escape sequences (Content::text may go
/// there).
/// Anything else that exists and is not a regular file (a device, a FIFO)
/// is opened and written as it is, with no signal held.
///
/// A regular file, or a name that does not exist yet, is replaced whole and
/// atomically: the bytes go to a new temporary file with a short name of
/// its own in the same directory, which is given the old file's owner,
/// access rights, attributes and inode flags, flushed to disk and moved
/// over the target; then the directory is flushed, where it can be opened.
/// Where the file system has neither a rename that replaces nothing nor
/// hard links (FAT), an empty file of the run's own takes the name first
/// and is replaced; in a directory that keeps every name (chattr +a), the
/// new file is made without a name and linked in.
/// A symbolic link stays and the file it leads to is replaced. The signals
/// that end a run are held meanwhile: one that has come before the move
/// ends the run with the old file, one that comes later with the new. On
/// any failure before the move, memory exhaustion included, the temporary
/// file is removed and the old file is exactly as it was. If only the flush of
/// the directory fails, the new key file is in place and the failure is
/// returned all the same.
///
/// A regular file is written in place, under a lock, where it cannot be
/// replaced without a loss: it has more than one name, or none left
/// (another process's descriptor of a removed file); its directory cannot
/// take a temporary file (read-only, full, not writable), be read, or lose
/// a name (append-only); its owner, access rights, attributes or inode
/// flags cannot be given to a new file; or the system will not move a file
/// over it (a bind mount, another user's file in a sticky directory). A
/// lock of another program is waited for a few seconds, then Kind::locked. Room for the new size is
/// reserved and a file-size limit checked first, so that a full disk or the limit fails before any
/// old byte changes; a signal that ends the run leaves the old file where it comes before the first
/// byte is written, and waits until the new one is whole where it comes later. Such a write is not
/// atomic: an I/O error or a power cut in the middle of it can leave the new bytes followed by the
/// old tail, which the strict reader refuses.
///
/// A directory is refused, and so is a file that the user may not write.
/// The first call also makes a file-size limit fail a write instead of
/// ending the process.
std::optional<WriteFailure> replace_file(std::string_view name,
                                         std::span<const unsigned char> bytes,
                                         const InputFile& source,
                                         Content content = Content::key_file);

}  // namespace tarnkey::platform
