// Durable replacement of a file with the Windows calls: the new bytes go to
// a temporary file beside the target (CreateFileA, WriteFile), which is
// flushed (FlushFileBuffers) and then moved over the target in one step that
// returns only once the move is on the disk (MoveFileExA with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). A crash at any
// moment leaves either the old file or the new one.
//
// ReplaceFileA is not used even when the target exists: it copies the old
// file's attributes, which a five-byte score file has no use for, and some
// of its failures leave the target renamed away under a backup name.
#include "platform/common/replacefile.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace PlatformCommon {

namespace {

constexpr int temporaryAttempts = 100;
// Keeps the temporary's name within the file-name limit for long targets.
constexpr std::size_t maximumNameStem = 64;
// WriteFile takes a 32-bit count; larger contents go in pieces.
constexpr std::size_t largestWrite = 1u << 30;

bool stepAllowed(const ReplaceFaultHook& beforeStep, ReplaceStep step) {
  return !beforeStep || beforeStep(step);
}

bool writeAll(HANDLE file, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const DWORD piece = static_cast<DWORD>(std::min(bytes.size() - written, largestWrite));
    DWORD done = 0;
    if (!WriteFile(file, bytes.data() + written, piece, &done, nullptr) || done == 0) {
      return false;
    }
    written += done;
  }
  return true;
}

// A new, empty file beside the target: CREATE_NEW refuses any name that is
// already there, so no existing file is ever opened.
HANDLE createTemporary(const std::string& directoryPrefix, const std::string& name,
                       std::string& temporaryPath) {
  static unsigned counter = 0;
  std::string stem(1, '.');
  stem.append(name, 0, maximumNameStem);
  stem.append(".").append(std::to_string(GetCurrentProcessId())).append(".");
  for (int attempt = 0; attempt < temporaryAttempts; ++attempt) {
    temporaryPath = directoryPrefix + stem + std::to_string(counter++) + ".tmp";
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
  return INVALID_HANDLE_VALUE;
}

} // namespace

bool replaceFile(const char* path, std::span<const std::uint8_t> bytes,
                 const ReplaceFaultHook& beforeStep) {
  if (path == nullptr) {
    return false;
  }
  const std::string target(path);
  const std::size_t separator = target.find_last_of("/\\:");
  const std::string directoryPrefix =
      separator == std::string::npos ? "" : target.substr(0, separator + 1);
  const std::string name = separator == std::string::npos ? target : target.substr(separator + 1);
  if (name.empty()) {
    return false;
  }

  if (!stepAllowed(beforeStep, ReplaceStep::createTemporary)) {
    return false;
  }
  std::string temporaryPath;
  const HANDLE file = createTemporary(directoryPrefix, name, temporaryPath);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  const auto abandon = [&temporaryPath](HANDLE openFile) {
    if (openFile != INVALID_HANDLE_VALUE) {
      CloseHandle(openFile);
    }
    DeleteFileA(temporaryPath.c_str());
    return false;
  };

  if (!stepAllowed(beforeStep, ReplaceStep::write) || !writeAll(file, bytes)) {
    return abandon(file);
  }
  if (!stepAllowed(beforeStep, ReplaceStep::flushFile) || !FlushFileBuffers(file)) {
    return abandon(file);
  }
  if (!CloseHandle(file)) {
    return abandon(INVALID_HANDLE_VALUE);
  }
  // The write-through move puts the new directory entry on the disk before
  // it returns: the rename and the directory flush are one call here, and a
  // refusal of either leaves the old file in place.
  if (!stepAllowed(beforeStep, ReplaceStep::rename) ||
      !stepAllowed(beforeStep, ReplaceStep::flushDirectory) ||
      !MoveFileExA(temporaryPath.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return abandon(INVALID_HANDLE_VALUE);
  }
  return true;
}

} // namespace PlatformCommon
