// Writing the key file on Windows: a temporary file in the target's
// directory, given the old file's access list and attributes, flushed,
// renamed over the target through its own handle and flushed again; or,
// where that would lose something, a careful write in place.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <array>
#include <string>
#include <vector>

#include "driver/platform.h"
#include "driver/temporary_name.h"
#include "driver/windows/unicode.h"

namespace tarnkey::platform {

namespace {

// What the console control handler and the main thread share: the
// temporary file to remove, if any, and a lock that the main thread holds
// while a temporary file is made, renamed or removed, and for the whole of
// an in-place write. The handler runs in a thread of its own; it takes the
// lock and keeps it, so that the process ends with the key file whole and
// no temporary file left. The file is removed through its handle, which
// was opened with the right to delete it before it got the old file's
// access list, and which stays open while it is recorded here.
SRWLOCK write_lock = SRWLOCK_INIT;
HANDLE pending_temporary = nullptr;

// Marks the file to be deleted when its last handle is closed, as the end
// of the process closes it.
bool delete_on_close(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) !=
         0;
}

BOOL WINAPI remove_on_interrupt(DWORD event) {
  static_cast<void>(event);
  AcquireSRWLockExclusive(&write_lock);
  if (pending_temporary != nullptr) delete_on_close(pending_temporary);
  return FALSE;  // the default handler ends the process, with the lock held
}

// Holds the lock for its lifetime.
class WriteLock {
 public:
  WriteLock() { AcquireSRWLockExclusive(&write_lock); }
  ~WriteLock() { ReleaseSRWLockExclusive(&write_lock); }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
};

std::optional<WriteFailure> failure(DWORD error) {
  return WriteFailure{WriteFailure::Kind::system, SystemError{static_cast<int>(error)}};
}

std::optional<WriteFailure> last_failure() { return failure(GetLastError()); }

std::optional<WriteFailure> result_of(DWORD error) {
  if (error != ERROR_SUCCESS) return failure(error);
  return std::nullopt;
}

// A handle that is closed when it goes out of scope, for the paths that
// give up; the paths that finish close it themselves and check the result.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  /// Closes the handle; returns false with the last error set.
  bool close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

// A write that takes no byte is an error: trying it again would never end.
bool write_all(HANDLE file, std::span<const unsigned char> bytes, bool& started) {
  started = false;
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
      return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    started = true;
    bytes = bytes.subspan(written);
  }
  return true;
}

bool seek(HANDLE file, LONGLONG offset) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

// The path that writing to the open file `file` really writes, with
// symbolic links followed; nullopt where the system does not say.
std::optional<std::wstring> final_path_of(HANDLE file) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);
  }
}

// Which file a handle is, to tell whether the key file would go over its
// source: the volume and the file's number where the system gives them,
// and its final path name, upper-cased as the file system compares names.
struct Identity {
  bool is_file = false;  // false: a pipe, the console, a device
  bool numbered = false;
  DWORD volume = 0;
  ULONGLONG number = 0;
  std::wstring path;  // empty where it cannot be read
};

Identity identity_of(HANDLE handle) {
  Identity identity;
  if (GetFileType(handle) != FILE_TYPE_DISK) return identity;
  identity.is_file = true;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info)) {
    identity.numbered = true;
    identity.volume = info.dwVolumeSerialNumber;
    identity.number = static_cast<ULONGLONG>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  }
  if (std::optional<std::wstring> path = final_path_of(handle)) {
    CharUpperBuffW(path->data(), static_cast<DWORD>(path->size()));
    identity.path = std::move(*path);
  }
  return identity;
}

enum class Comparison { other, same, unknown };

// Whether `target` is the source. A source on a disk that can be neither
// numbered nor named (standard input under Wine) may be any file.
Comparison compare(const Identity& target, const Identity& source) {
  if (!source.is_file || !target.is_file) return Comparison::other;
  if (source.numbered && target.numbered)
    return source.volume == target.volume && source.number == target.number ? Comparison::same
                                                                            : Comparison::other;
  if (!source.path.empty() && !target.path.empty())
    return source.path == target.path ? Comparison::same : Comparison::other;
  return Comparison::unknown;
}

std::optional<WriteFailure> refusal(Comparison comparison) {
  if (comparison == Comparison::same) return WriteFailure{WriteFailure::Kind::own_source};
  return WriteFailure{WriteFailure::Kind::unknown_source};
}

// A device or a pipe (NUL, CON, standard output): written as it is.
std::optional<WriteFailure> write_as_stream(HANDLE target, std::span<const unsigned char> bytes) {
  bool started;
  WriteLock lock;
  if (!write_all(target, bytes, started)) return last_failure();
  return std::nullopt;
}

// Writes a regular file in place, under a lock: reserve room, write from
// the start without truncating, cut to the new size, flush. The console
// control handler waits for it. A failure before the first byte is written
// leaves the old file as it was.
std::optional<WriteFailure> write_regular_in_place(Handle& target,
                                                   std::span<const unsigned char> bytes) {
  const HANDLE file = target.get();
  const auto size = static_cast<LONGLONG>(bytes.size());
  OVERLAPPED whole{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))
    return last_failure();
  DWORD error = ERROR_SUCCESS;
  {
    WriteLock lock;
    // The size is read under the lock: another run may have just written.
    LARGE_INTEGER old_size{};
    if (!GetFileSizeEx(file, &old_size)) error = GetLastError();
    if (error == ERROR_SUCCESS && size > old_size.QuadPart) {
      // Where the file system cannot reserve room, the write goes on.
      FILE_ALLOCATION_INFO room{};
      room.AllocationSize.QuadPart = size;
      if (!SetFileInformationByHandle(file, FileAllocationInfo, &room, sizeof room)) {
        error = GetLastError();
        if (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
            error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED)
          error = ERROR_SUCCESS;
      }
    }
    bool started = false;
    if (error == ERROR_SUCCESS &&
        !(seek(file, 0) && write_all(file, bytes, started) && seek(file, size) &&
          SetEndOfFile(file) && FlushFileBuffers(file)))
      error = GetLastError();
  }
  UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
  if (!target.close() && error == ERROR_SUCCESS) error = GetLastError();
  return result_of(error);
}

std::wstring directory_of(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return L".";
  return path.substr(0, separator);
}

// Creates a new temporary file in `directory`, recorded for the control
// handler as it is made. Returns its handle, or an invalid one with the
// last error set.
HANDLE create_temporary(const std::wstring& directory) {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  TemporaryNames names(static_cast<std::uint64_t>(now.QuadPart) ^
                       static_cast<std::uint64_t>(GetCurrentProcessId()) << 40);
  for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS; ++attempt) {
    const std::wstring name = directory + L"\\" + windows::to_utf16(names.next().data());
    WriteLock lock;
    const HANDLE file =
        CreateFileW(name.c_str(), GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC,
                    FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      pending_temporary = file;
      return file;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

// Removes the temporary file `file` and closes it.
void remove_temporary(Handle& file) {
  WriteLock lock;
  delete_on_close(file.get());
  pending_temporary = nullptr;
  file.close();
}

// The system's own name of `path` ("\\??\\C:\\dir\\name"), which a rename
// through a handle takes on every version of Windows and under Wine.
std::wstring system_path(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);
  }
  if (full.starts_with(L"\\\\?\\")) return L"\\??\\" + full.substr(4);
  if (full.starts_with(L"\\\\")) return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

// Renames the temporary file `file` to `path`, replacing what is there,
// through its handle: its access list may no longer let it be opened by
// name.
bool rename_over(HANDLE file, const std::wstring& path) {
  const std::wstring name = system_path(path);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  name.copy(rename->FileName, name.size());
  return SetFileInformationByHandle(file, FileRenameInfo, rename,
                                    static_cast<DWORD>(buffer.size())) != 0;
}

// Whether the file `temporary` has the owner `owner`: a new file of
// another owner would give its writer the owner's rights.
bool owned_by(HANDLE temporary, PSID owner) {
  PSID own = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(temporary, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &own, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  const bool same = own != nullptr && EqualSid(own, owner);
  LocalFree(descriptor);
  return same;
}

// Gives the temporary file the old file's access list and the attributes
// that say how it is shown. Returns false where that cannot be done, or
// where the owner would change: the old file is then written in place.
bool copy_attributes(HANDLE old, const BY_HANDLE_FILE_INFORMATION& info, HANDLE temporary) {
  PSID owner = nullptr;
  PACL access = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(old, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                      &owner, nullptr, &access, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  bool copied = owner != nullptr && owned_by(temporary, owner) &&
                GetSecurityDescriptorControl(descriptor, &control, &revision);
  if (copied) {
    // Inherited entries are taken from the directory anew, as the old
    // file's were; a protected list stays protected.
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                            : UNPROTECTED_DACL_SECURITY_INFORMATION);
    copied = SetSecurityInfo(temporary, SE_FILE_OBJECT, what, nullptr, nullptr, access, nullptr) ==
             ERROR_SUCCESS;
  }
  LocalFree(descriptor);
  if (!copied) return false;
  const DWORD kept = info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(temporary, FileBasicInfo, &basic, sizeof basic) != 0;
}

struct Replacement {
  enum class Step { done, in_place, own_source, failed };
  Step step;
  DWORD error = ERROR_SUCCESS;
};

// Replaces `path` through a temporary file. `old` is the file being
// replaced, open, with its information; null for a new one.
Replacement replace(const std::wstring& path, Handle* old, const BY_HANDLE_FILE_INFORMATION* info,
                    std::span<const unsigned char> bytes, const Identity& source) {
  using Step = Replacement::Step;
  Handle file(create_temporary(directory_of(path)));
  if (!file.valid()) {
    // A directory that takes no new file (no permission, no room) leaves
    // the old file to be written in place.
    const DWORD error = GetLastError();
    if (old != nullptr && (error == ERROR_ACCESS_DENIED || error == ERROR_DISK_FULL ||
                           error == ERROR_HANDLE_DISK_FULL || error == ERROR_NOT_ENOUGH_QUOTA))
      return {Step::in_place};
    return {Step::failed, error};
  }
  const auto give_up = [&](Replacement result) {
    remove_temporary(file);
    return result;
  };
  bool started;
  if (!write_all(file.get(), bytes, started)) return give_up({Step::failed, GetLastError()});
  if (old != nullptr && !copy_attributes(old->get(), *info, file.get()))
    return give_up({Step::in_place});
  if (!FlushFileBuffers(file.get())) return give_up({Step::failed, GetLastError()});
  if (old != nullptr) {
    // Looked at again just before the move: the source may have been
    // moved to this name meanwhile. The old handle must be closed for the
    // move.
    old->close();
    Handle now(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (now.valid() && compare(identity_of(now.get()), source) == Comparison::same)
      return give_up({Step::own_source});
  }
  {
    WriteLock lock;
    if (!rename_over(file.get(), path)) {
      const DWORD error = GetLastError();
      delete_on_close(file.get());
      pending_temporary = nullptr;
      file.close();
      return {Step::failed, error};
    }
    pending_temporary = nullptr;
  }
  // The rename is durable once the file's record is on disk.
  DWORD error = ERROR_SUCCESS;
  if (!FlushFileBuffers(file.get())) error = GetLastError();
  if (!file.close() && error == ERROR_SUCCESS) error = GetLastError();
  if (error != ERROR_SUCCESS) return {Step::failed, error};
  return {Step::done};
}

// An existing regular file, `found` open to look at it, which is closed
// here: no other handle may be open when a file is renamed over it.
std::optional<WriteFailure> write_existing(const std::wstring& name, Handle& found,
                                           std::span<const unsigned char> bytes,
                                           const Identity& source) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(found.get(), &info)) return last_failure();
  // A read-only key file stays as it is, even where the system would let
  // an administrator open it for writing.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return failure(ERROR_ACCESS_DENIED);
  const std::wstring path = final_path_of(found.get()).value_or(name);
  found.close();
  // Opened for writing: one that the user may not write stays refused, and
  // the handle is there for the writes that go in place.
  Handle target(CreateFileW(name.c_str(), GENERIC_WRITE | READ_CONTROL,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!target.valid()) return last_failure();
  // Every name of a hard-linked file must see the new key file.
  if (info.nNumberOfLinks > 1) return write_regular_in_place(target, bytes);
  const Replacement replaced = replace(path, &target, &info, bytes, source);
  switch (replaced.step) {
    case Replacement::Step::done:
      return std::nullopt;
    case Replacement::Step::own_source:
      return WriteFailure{WriteFailure::Kind::own_source};
    case Replacement::Step::failed:
      return failure(replaced.error);
    case Replacement::Step::in_place:
      break;
  }
  return write_regular_in_place(target, bytes);
}

}  // namespace

std::optional<WriteFailure> replace_file(std::string_view name,
                                         std::span<const unsigned char> bytes,
                                         const InputFile& source_file, Content content) {
  static const bool prepared = SetConsoleCtrlHandler(remove_on_interrupt, TRUE) != 0;
  static_cast<void>(prepared);
  const Identity source = identity_of(reinterpret_cast<HANDLE>(source_file.handle()));
  if (name == "-") {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) return failure(ERROR_INVALID_HANDLE);
    if (const Comparison c = compare(identity_of(output), source); c != Comparison::other)
      return refusal(c);
    if (DWORD mode = 0; content == Content::key_file && GetFileType(output) == FILE_TYPE_CHAR &&
                        GetConsoleMode(output, &mode))
      return WriteFailure{WriteFailure::Kind::terminal};  // a console
    return write_as_stream(output, bytes);
  }
  const std::wstring wide_name = windows::to_utf16(name);
  // Looked at first without asking to write, so that the source itself,
  // even a read-only one, is refused as the source.
  Handle found(CreateFileW(wide_name.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!found.valid()) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return last_failure();
    const Replacement replaced = replace(wide_name, nullptr, nullptr, bytes, source);
    if (replaced.step == Replacement::Step::done) return std::nullopt;
    return failure(replaced.error);
  }
  const Identity target = identity_of(found.get());
  if (!target.is_file) {
    found.close();
    Handle stream(CreateFileW(wide_name.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!stream.valid()) return last_failure();
    return write_as_stream(stream.get(), bytes);
  }
  if (const Comparison c = compare(target, source); c != Comparison::other) return refusal(c);
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(found.get(), &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return failure(ERROR_ACCESS_DENIED);
  return write_existing(wide_name, found, bytes, source);
}

}  // namespace tarnkey::platform
