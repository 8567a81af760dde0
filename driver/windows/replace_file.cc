// Replacing the key file on Windows: a temporary file, FlushFileBuffers and
// MoveFileExW with MOVEFILE_WRITE_THROUGH; or a careful write in place.
#include <windows.h>

#include <atomic>
#include <string>

#include "driver/platform.h"
#include "driver/temporary_name.h"
#include "driver/windows/unicode.h"

namespace tarnkey::platform {

namespace {

// The temporary file that Ctrl-C or Ctrl-Break must remove, if any. The
// handler runs in a thread of its own; the file is open with
// FILE_SHARE_DELETE, so that deleting it works while it is being written.
std::atomic<const wchar_t*> pending_temporary{nullptr};

BOOL WINAPI remove_on_interrupt(DWORD event) {
  if (const wchar_t* name = pending_temporary.load()) DeleteFileW(name);
  static_cast<void>(event);
  return FALSE;  // the default handler ends the process
}

std::optional<WriteFailure> failure(DWORD error) {
  return WriteFailure{WriteFailure::Kind::system, SystemError{static_cast<int>(error)}};
}

std::optional<WriteFailure> last_failure() { return failure(GetLastError()); }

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

bool write_all(HANDLE file, std::span<const unsigned char> bytes, bool& started) {
  started = false;
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
      return false;
    started = started || written > 0;
    bytes = bytes.subspan(written);
  }
  return true;
}

bool seek(HANDLE file, LONGLONG offset) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

// A device or a pipe (NUL, CON): written as it is.
std::optional<WriteFailure> write_special_in_place(Handle& target,
                                                   std::span<const unsigned char> bytes) {
  bool started;
  DWORD error = ERROR_SUCCESS;
  if (!write_all(target.get(), bytes, started)) error = GetLastError();
  if (!target.close() && error == ERROR_SUCCESS) error = GetLastError();
  if (error != ERROR_SUCCESS) return failure(error);
  return std::nullopt;
}

// Writes a regular file in place, under a lock: reserve room, write from
// the start without truncating, cut to the new size, flush. A failure
// before the first byte is written leaves the old file as it was.
std::optional<WriteFailure> write_regular_in_place(Handle& target, LONGLONG old_size,
                                                   std::span<const unsigned char> bytes) {
  const HANDLE file = target.get();
  const auto size = static_cast<LONGLONG>(bytes.size());
  OVERLAPPED whole{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))
    return last_failure();
  DWORD error = ERROR_SUCCESS;
  if (size > old_size) {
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
  if (error == ERROR_SUCCESS && !(seek(file, 0) && write_all(file, bytes, started) &&
                                  seek(file, size) && SetEndOfFile(file) && FlushFileBuffers(file)))
    error = GetLastError();
  UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
  if (!target.close() && error == ERROR_SUCCESS) error = GetLastError();
  if (error != ERROR_SUCCESS) return failure(error);
  return std::nullopt;
}

std::wstring directory_of(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return L".";
  return path.substr(0, separator);
}

// Creates a new temporary file in `directory`. Returns its handle, or an
// invalid one with the last error set.
HANDLE create_temporary(const std::wstring& directory, std::wstring& name) {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  TemporaryNames names(static_cast<std::uint64_t>(now.QuadPart) ^
                       static_cast<std::uint64_t>(GetCurrentProcessId()) << 40);
  for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS; ++attempt) {
    name = directory + L"\\" + windows::to_utf16(names.next().data());
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

// The path that writing to an open file really writes, with symbolic
// links followed.
std::wstring final_path(HANDLE file, const std::wstring& name) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0) return name;
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);
  }
}

}  // namespace

void prepare_for_replacing() { SetConsoleCtrlHandler(remove_on_interrupt, TRUE); }

std::optional<WriteFailure> replace_file(std::string_view name,
                                         std::span<const unsigned char> bytes,
                                         const FileIdentity& source) {
  const std::wstring wide_name = windows::to_utf16(name);
  // An existing key file is opened for writing first: a read-only one stays
  // refused, and the handle is there for the writes that go in place.
  Handle target(CreateFileW(wide_name.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!target.valid() && GetLastError() != ERROR_FILE_NOT_FOUND) return last_failure();

  BY_HANDLE_FILE_INFORMATION old{};
  LONGLONG old_size = 0;
  std::wstring path = wide_name;
  if (target.valid()) {
    if (GetFileType(target.get()) != FILE_TYPE_DISK) return write_special_in_place(target, bytes);
    if (!GetFileInformationByHandle(target.get(), &old)) return last_failure();
    const std::uint64_t file =
        static_cast<std::uint64_t>(old.nFileIndexHigh) << 32 | old.nFileIndexLow;
    if (source.known && source.device == old.dwVolumeSerialNumber && source.file == file)
      return WriteFailure{WriteFailure::Kind::own_source};
    // A read-only key file stays as it is, even where the system would let
    // an administrator open it for writing.
    if (old.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return failure(ERROR_ACCESS_DENIED);
    old_size = static_cast<LONGLONG>(old.nFileSizeHigh) << 32 | old.nFileSizeLow;
    // Every name of a hard-linked file must see the new key file.
    if (old.nNumberOfLinks > 1) return write_regular_in_place(target, old_size, bytes);
    path = final_path(target.get(), wide_name);
  }

  std::wstring temporary;
  Handle file(create_temporary(directory_of(path), temporary));
  if (!file.valid()) {
    // A directory that cannot take a new file leaves an existing key file
    // to be written in place.
    if (target.valid() && GetLastError() == ERROR_ACCESS_DENIED)
      return write_regular_in_place(target, old_size, bytes);
    return last_failure();
  }
  pending_temporary.store(temporary.c_str());

  bool started;
  DWORD error = ERROR_SUCCESS;
  if (!write_all(file.get(), bytes, started) || !FlushFileBuffers(file.get()))
    error = GetLastError();
  if (!file.close() && error == ERROR_SUCCESS) error = GetLastError();
  if (error == ERROR_SUCCESS && target.valid()) {
    // The attributes that say how the file is shown stay as they were.
    const DWORD kept = old.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                               FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (kept != 0) SetFileAttributesW(temporary.c_str(), kept);
    target.close();
  }
  if (error == ERROR_SUCCESS && !MoveFileExW(temporary.c_str(), path.c_str(),
                                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    error = GetLastError();
  if (error != ERROR_SUCCESS) DeleteFileW(temporary.c_str());
  pending_temporary.store(nullptr);
  if (error != ERROR_SUCCESS) return failure(error);
  return std::nullopt;
}

}  // namespace tarnkey::platform
