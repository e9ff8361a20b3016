// The clock, the module's resources (kernel32), the shell, the message
// boxes and the durable file replace.
#include "platform/files/readfile.h"
#include "platform/files/replacefile.h"
#include "platform/win32/handles.h"
#include "platform/win32/modalbox.h"

#include <shellapi.h>

#include <cstdio>
#include <ctime>

std::uint32_t Platform::clockSeconds() {
  return static_cast<std::uint32_t>(std::time(nullptr));
}

// FindResourceA itself compares names without regard to case. A resource
// stays mapped as long as its module is loaded, which for the program's own
// module is as long as the program runs.
std::span<const std::uint8_t> Platform::findResource(InstanceHandle instance, const char* name,
                                                     ResourceType type) {
  if (name == nullptr) {
    return {};
  }
  const HMODULE module = Win32Backend::nativeInstance(instance);
  const LPCSTR nativeType = type == ResourceType::bitmap ? RT_BITMAP : RT_GROUP_ICON;
  const HRSRC found = FindResourceA(module, name, nativeType);
  if (found == nullptr) {
    return {};
  }
  const DWORD size = SizeofResource(module, found);
  const HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr || size == 0) {
    return {};
  }
  return {static_cast<const std::uint8_t*>(bytes), size};
}

void Platform::openAddress(WindowHandle owner, const char* address) {
  if (address == nullptr) {
    return;
  }
  ShellExecuteA(Win32Backend::nativeWindow(owner), "open", address, nullptr, nullptr, SW_SHOW);
}

// A program without a console has no standard error to speak of.
void Platform::reportFailure(const char* text) {
  Win32Backend::showModalBox(nullptr, text, "rukato", MB_OK | MB_ICONERROR);
}

void Platform::reportProblem(const char* text) {
  std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
  Win32Backend::showModalBox(nullptr, text, "rukato", MB_OK | MB_ICONWARNING);
}

// A Windows screen reader reads the window's controls, and the game's
// window has none: its picture speaks for itself or not at all.
void Platform::announce(WindowHandle, const char*) {}

void Platform::showMessageBox(WindowHandle owner, const char* text, const char* caption) {
  Win32Backend::showModalBox(Win32Backend::nativeWindow(owner), text, caption, MB_OK);
}

std::optional<std::vector<std::uint8_t>> Platform::readFile(const char* path,
                                                            std::size_t readLimit) {
  return PlatformFiles::readFile(path, readLimit);
}

bool Platform::replaceFile(const char* path, std::span<const std::uint8_t> bytes) {
  return PlatformFiles::replaceFile(path, bytes);
}

Platform::FileUpdate Platform::updateFile(const char* path, std::size_t readLimit,
                                          const FileChange& change) {
  return PlatformFiles::updateFile(path, readLimit, change);
}
