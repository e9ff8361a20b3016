#include "platform/files/savesequence.h"

#include "platform/files/replacefile.h"

namespace PlatformFiles::SaveSequence {

namespace {

// Keeps the names beside the target within the file-name limit.
constexpr std::size_t maximumNameStem = 64;
constexpr std::size_t maximumDigits = 9;

std::string hiddenStem(const std::string& name) {
  std::string stem(1, '.');
  return stem.append(name, 0, maximumNameStem);
}

bool allDigits(const std::string& text) {
  return !text.empty() && text.size() <= maximumDigits &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

std::string Location::lockPath() const {
  return folder + hiddenStem(name) + ".lock";
}

std::string Location::temporaryStem(unsigned long processId) const {
  return folder + hiddenStem(name) + "." + std::to_string(processId) + ".";
}

std::string Location::leftoverPattern() const {
  return folder + hiddenStem(name) + ".*.tmp";
}

Location locate(const std::string& path, const char* separators) {
  const std::size_t separator = path.find_last_of(separators);
  if (separator == std::string::npos) {
    return {"", path};
  }
  return {path.substr(0, separator + 1), path.substr(separator + 1)};
}

std::optional<unsigned long> leftoverProcess(const std::string& entry, const Location& target) {
  const std::string stem = hiddenStem(target.name) + ".";
  const std::string suffix = ".tmp";
  if (entry.size() <= stem.size() + suffix.size() || entry.compare(0, stem.size(), stem) != 0 ||
      entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return std::nullopt;
  }
  const std::string middle = entry.substr(stem.size(), entry.size() - stem.size() - suffix.size());
  const std::size_t dot = middle.find('.');
  if (dot == std::string::npos || !allDigits(middle.substr(0, dot)) ||
      !allDigits(middle.substr(dot + 1))) {
    return std::nullopt;
  }
  const unsigned long process = std::stoul(middle.substr(0, dot));
  return process > 0 ? std::optional(process) : std::nullopt;
}

Platform::FileUpdate saveInOrder(const char* path, std::size_t readLimit,
                                 const Platform::FileChange* change,
                                 std::span<const std::uint8_t> given) {
  if (path == nullptr || locate(path, pathSeparators).name.empty()) {
    return {false, "no file name"};
  }
  const Location target = resolve(locate(path, pathSeparators));
  const SaveLock lock(target);

  OldFile old;
  if (const std::optional<std::string> refusal =
          inspect(target, change != nullptr, readLimit, old)) {
    return {false, *refusal + "; it is kept as it is"};
  }
  const std::vector<std::uint8_t> changed =
      change != nullptr ? (*change)(old.head) : std::vector<std::uint8_t>{};
  const std::span<const std::uint8_t> bytes = change != nullptr ? std::span(changed) : given;

  removeLeftovers(target);
  const Replacement replaced = replaceByTemporary(target, old, bytes);
  if (replaced.stored) {
    return {true, ""};
  }
  const std::string where = target.path();
  if (!replaced.temporaryRefused || !old.regular) {
    return {false, where + " cannot be saved (" + replaced.reason + ")"};
  }
  if (writeInPlace(target, bytes)) {
    return {true, ""};
  }
  return {false, "no new " + where + " can be made (" + replaced.reason +
                     ") and the old one cannot be written (" + lastReason() + ")"};
}

} // namespace PlatformFiles::SaveSequence

namespace PlatformFiles {

bool replaceFile(const char* path, std::span<const std::uint8_t> bytes) {
  return SaveSequence::saveInOrder(path, 0, nullptr, bytes).stored;
}

Platform::FileUpdate updateFile(const char* path, std::size_t readLimit,
                                const Platform::FileChange& change) {
  return SaveSequence::saveInOrder(path, readLimit, &change, {});
}

} // namespace PlatformFiles
