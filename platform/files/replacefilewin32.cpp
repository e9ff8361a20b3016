// Durable saves of a file with the Windows calls: the new bytes go to a
// temporary file beside the target (CreateFileA, WriteFile), which is
// flushed (FlushFileBuffers) and then moved over the target in one step that
// returns only once the move is on the disk (MoveFileExA with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). A crash at any
// moment leaves either the old file or the new one.
//
// Around that, as on POSIX: a lock (LockFileEx) on ".NAME.lock" beside the
// target, given up after a short wait; the old file read again under it for
// an update, and never replaced when it is there but cannot be read; the
// bytes written in place when the folder refuses the temporary file; and
// the temporaries of processes that are gone removed. The new file takes
// its access rights from its folder, as every new file does on Windows, and
// keeps the old one's read-only attribute, as the POSIX save keeps the
// permission bits; a symbolic link is replaced like any file.
//
// ReplaceFileA is not used even when the target exists: some of its
// failures leave the target renamed away under a backup name.
#include "platform/files/savesequence.h"

#include "platform/files/filesteps.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace PlatformFiles::SaveSequence {

namespace {

// WriteFile and ReadFile take a 32-bit count; larger contents go in pieces.
constexpr std::size_t largestPiece = 1u << 30;
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string reasonOf(DWORD error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason =
      length > 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(error);
  LocalFree(text);
  while (!reason.empty() &&
         (reason.back() == '\r' || reason.back() == '\n' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

class Handle {
public:
  explicit Handle(HANDLE value = INVALID_HANDLE_VALUE) : value(value) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(); }

  bool open() const { return value != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return value; }
  bool close() {
    if (value == INVALID_HANDLE_VALUE) {
      return true;
    }
    const bool closed = CloseHandle(value) != 0;
    value = INVALID_HANDLE_VALUE;
    return closed;
  }

private:
  HANDLE value;
};

// Fails with `error` when the fault tests refuse the step.
bool allowedOrFail(ReplaceStep step, DWORD error) {
  if (fileStepAllowed(step)) {
    return true;
  }
  SetLastError(error);
  return false;
}

bool writeAll(HANDLE file, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const DWORD piece = static_cast<DWORD>(std::min(bytes.size() - written, largestPiece));
    DWORD done = 0;
    if (!WriteFile(file, bytes.data() + written, piece, &done, nullptr)) {
      return false;
    }
    if (done == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    written += done;
  }
  return true;
}

bool absent(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A new, empty file beside the target: CREATE_NEW refuses any name that is
// already there, so no existing file is ever opened, and a name someone
// else made first costs one more draw of a name.
HANDLE createTemporary(const Location& target, std::string& temporaryPath) {
  for (int attempt = 0; attempt < temporaryAttempts; ++attempt) {
    temporaryPath = target.temporaryPath(GetCurrentProcessId());
    const HANDLE file = CreateFileA(temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      return file;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return INVALID_HANDLE_VALUE;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

// The folder refuses new files, as opposed to a disk that is full.
bool folderRefusal(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

} // namespace

const char* const pathSeparators = "/\\:";

// A symbolic link is replaced like any file.
Location resolve(const Location& given) {
  return given;
}

SaveLock::SaveLock(const Location& target) {
  if (!fileStepAllowed(ReplaceStep::lock)) {
    return;
  }
  const HANDLE file = CreateFileA(target.lockPath().c_str(), GENERIC_READ, shareAll, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  const ULONGLONG giveUp = GetTickCount64() + static_cast<ULONGLONG>(lockWait.count());
  OVERLAPPED start{};
  while (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) {
    if (GetTickCount64() > giveUp) {
      CloseHandle(file);
      return;
    }
    Sleep(static_cast<DWORD>(lockRetry.count()));
  }
  handle = reinterpret_cast<std::intptr_t>(file);
}

// Closing the handle gives the lock back.
SaveLock::~SaveLock() {
  if (handle != -1) {
    CloseHandle(reinterpret_cast<HANDLE>(handle));
  }
}

// Looks at the target and, when `read` is set, reads its first `readLimit`
// bytes. A folder in the way, or a file that is there but cannot be read
// then, gives the words of the refusal.
std::optional<std::string> inspect(const Location& target, bool read, std::size_t readLimit,
                                   OldFile& old) {
  const std::string path = target.path();
  const auto unreadable = [&path](DWORD error) {
    return path + " cannot be read (" + reasonOf(error) + ")";
  };
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (absent(error)) {
      return std::nullopt;
    }
    return read ? std::optional(unreadable(error)) : std::nullopt;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return path + " is a folder";
  }
  old.regular = true;
  old.permissions = attributes & FILE_ATTRIBUTE_READONLY;
  if (!read) {
    return std::nullopt;
  }
  if (!allowedOrFail(ReplaceStep::read, ERROR_READ_FAULT)) {
    return unreadable(GetLastError());
  }
  Handle file(CreateFileA(path.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.open()) {
    const DWORD error = GetLastError();
    return absent(error) ? std::nullopt : std::optional(unreadable(error));
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    old.regular = false;
    return std::nullopt;
  }
  while (old.head.size() < readLimit) {
    const std::size_t start = old.head.size();
    old.head.resize(start + std::min(readLimit - start, largestPiece));
    DWORD got = 0;
    const bool readOk = ReadFile(file.get(), old.head.data() + start,
                                 static_cast<DWORD>(old.head.size() - start), &got, nullptr);
    old.head.resize(start + got);
    if (!readOk) {
      return unreadable(GetLastError());
    }
    if (got == 0) {
      break;
    }
  }
  return std::nullopt;
}

// Removes the temporaries ".NAME.PID.XXXXXX.tmp" (and the older
// ".NAME.PID.N.tmp") beside the target whose process is gone: only those
// patterns, only in the target's folder.
void removeLeftovers(const Location& target) {
  WIN32_FIND_DATAA found{};
  const HANDLE search = FindFirstFileA(target.leftoverPattern().c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return;
  }
  do {
    const std::optional<unsigned long> owner = leftoverProcess(found.cFileName, target);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !owner ||
        *owner == GetCurrentProcessId()) {
      continue;
    }
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(*owner));
    if (process != nullptr) {
      CloseHandle(process);
    } else if (GetLastError() == ERROR_INVALID_PARAMETER) {
      const std::string leftover = target.folder + found.cFileName;
      SetFileAttributesA(leftover.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(leftover.c_str());
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

// Writes the bytes over the old file itself and flushes them: the way out
// for a file that may be written in a folder that takes no new file.
bool writeInPlace(const Location& target, std::span<const std::uint8_t> bytes) {
  if (!allowedOrFail(ReplaceStep::writeInPlace, ERROR_ACCESS_DENIED)) {
    return false;
  }
  Handle file(CreateFileA(target.path().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.open() && writeAll(file.get(), bytes) && SetEndOfFile(file.get()) &&
         FlushFileBuffers(file.get()) && file.close();
}

// The new file takes its access rights from its folder; of the old one's
// attributes it keeps only read-only. Windows moves no file over a
// read-only one, so the old file loses the attribute for the move and gets
// it back when the move fails.
Replacement replaceByTemporary(const Location& target, const OldFile& old,
                               std::span<const std::uint8_t> bytes,
                               const StillAsRead& stillAsRead) {
  Replacement result;
  const auto failed = [&result](DWORD error) {
    result.reason = reasonOf(error);
    return result;
  };
  if (!allowedOrFail(ReplaceStep::createTemporary, ERROR_ACCESS_DENIED)) {
    result.temporaryRefused = true;
    return failed(GetLastError());
  }
  std::string temporaryPath;
  Handle file(createTemporary(target, temporaryPath));
  if (!file.open()) {
    const DWORD error = GetLastError();
    result.temporaryRefused = folderRefusal(error);
    return failed(error);
  }
  const auto abandon = [&](DWORD error) {
    file.close();
    SetFileAttributesA(temporaryPath.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(temporaryPath.c_str());
    return failed(error);
  };
  if (!allowedOrFail(ReplaceStep::write, ERROR_DISK_FULL) || !writeAll(file.get(), bytes)) {
    return abandon(GetLastError());
  }
  if (!allowedOrFail(ReplaceStep::flushFile, ERROR_WRITE_FAULT) || !FlushFileBuffers(file.get())) {
    return abandon(GetLastError());
  }
  if (!file.close()) {
    return abandon(GetLastError());
  }
  // Nothing slow (no flush) lies between this last look and the move.
  if (!stillAsRead()) {
    DeleteFileA(temporaryPath.c_str());
    result.superseded = true;
    return result;
  }
  const bool readOnly = (old.permissions & FILE_ATTRIBUTE_READONLY) != 0;
  const DWORD oldAttributes = GetFileAttributesA(target.path().c_str());
  if (readOnly) {
    if (!SetFileAttributesA(temporaryPath.c_str(), FILE_ATTRIBUTE_READONLY) ||
        (oldAttributes != INVALID_FILE_ATTRIBUTES &&
         !SetFileAttributesA(target.path().c_str(), oldAttributes & ~FILE_ATTRIBUTE_READONLY))) {
      return abandon(GetLastError());
    }
  }
  // The write-through move puts the new directory entry on the disk before
  // it returns: the rename and the directory flush are one call here, and a
  // refusal of either leaves the old file in place.
  if (!allowedOrFail(ReplaceStep::rename, ERROR_WRITE_FAULT) ||
      !allowedOrFail(ReplaceStep::flushDirectory, ERROR_WRITE_FAULT) ||
      !MoveFileExA(temporaryPath.c_str(), target.path().c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    if (readOnly && oldAttributes != INVALID_FILE_ATTRIBUTES) {
      SetFileAttributesA(target.path().c_str(), oldAttributes);
    }
    return abandon(error);
  }
  result.stored = true;
  return result;
}

std::string lastReason() {
  return reasonOf(GetLastError());
}

} // namespace PlatformFiles::SaveSequence
