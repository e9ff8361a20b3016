/*
 * Carries a save from a path to its result. replaceFile and updateFile both run saveInOrder, which
 * locks the target, looks at it, clears leftovers and then tries to put the new bytes in its
 * place. An update computes its bytes from the old contents, so a target found changed sends the
 * loop round again with what it holds now. A plain replace has nothing to compare and ends in its
 * first pass.
 */
#include "platform/files/savesequence.h"

#include "platform/files/replacefile.h"

#include <algorithm>
#include <random>
#include <string_view>

namespace PlatformFiles::SaveSequence {

namespace {

// Keeps the names beside the target within the file-name limit.
constexpr std::size_t maximumNameStem = 64;
// Nine digits reach 999999999, which fits a 32-bit unsigned long, so std::stoul in leftoverProcess
// cannot go out of range.
constexpr std::size_t maximumDigits = 9;
// The random part of a temporary's name: 62 to the power of 6 names.
constexpr std::string_view nameLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t randomLetters = 6;

std::string hiddenStem(const std::string& name) {
  std::string stem(1, '.');
  return stem.append(name, 0, maximumNameStem);
}

bool allDigits(const std::string& text) {
  return !text.empty() && text.size() <= maximumDigits &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

bool randomPart(const std::string& text) {
  return text.size() == randomLetters && text.find_first_not_of(nameLetters) == std::string::npos;
}

// Reads the target again: true when it holds what `old` holds. Else
// `latest` is what it holds now, or `refusal` says why it cannot be read.
bool unchangedSince(const Location& target, std::size_t readLimit, const OldFile& old,
                    OldFile& latest, std::optional<std::string>& refusal) {
  // The Windows inspect adds to head from its present size and leaves the fields untouched for an
  // absent file, so it needs an empty start.
  latest = OldFile{};
  refusal = inspect(target, true, readLimit, latest);
  // A missing file and an empty one both have an empty head; only regular tells them apart.
  // Permissions are not compared.
  return !refusal && latest.regular == old.regular && latest.head == old.head;
}

} // namespace

std::string Location::lockPath() const {
  return folder + hiddenStem(name) + ".lock";
}

// The system's source of randomness (getrandom, rand_s), so that no other
// user can tell the next name from the last.
std::string Location::temporaryPath(unsigned long processId) const {
  std::random_device source;
  std::uniform_int_distribution<std::size_t> letter(0, nameLetters.size() - 1);
  std::string drawn;
  for (std::size_t i = 0; i < randomLetters; ++i) {
    drawn.push_back(nameLetters[letter(source)]);
  }
  return folder + hiddenStem(name) + "." + std::to_string(processId) + "." + drawn + ".tmp";
}

// Broader than the names temporaryPath makes: for a target "a" it also finds ".a.b.12.Abc123.tmp",
// which belongs to "a.b", so leftoverProcess checks each hit.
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
  // The length test keeps stem and suffix from sharing a dot: for a target "hi", ".hi.tmp" passes
  // both comparisons, but its 7 characters are fewer than 4 + 4, and the subtraction below would
  // wrap.
  if (entry.size() <= stem.size() + suffix.size() || entry.compare(0, stem.size(), stem) != 0 ||
      entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return std::nullopt;
  }
  const std::string middle = entry.substr(stem.size(), entry.size() - stem.size() - suffix.size());
  const std::size_t dot = middle.find('.');
  if (dot == std::string::npos || !allDigits(middle.substr(0, dot))) {
    return std::nullopt;
  }
  const std::string drawn = middle.substr(dot + 1);
  if (!randomPart(drawn) && !allDigits(drawn)) {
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
  // Declared before the rest so that the lock is given back last, on each return below.
  const SaveLock lock(target);

  OldFile old;
  if (const std::optional<std::string> refusal =
          inspect(target, change != nullptr, readLimit, old)) {
    return {false, *refusal + "; it is kept as it is"};
  }
  removeLeftovers(target);
  const std::string where = target.path();
  for (int attempt = 0; attempt < changedFileAttempts; ++attempt) {
    const std::vector<std::uint8_t> changed =
        change != nullptr ? (*change)(old.head) : std::vector<std::uint8_t>{};
    const std::span<const std::uint8_t> bytes = change != nullptr ? std::span(changed) : given;
    // Another save left what this one would write (a higher score, say).
    if (attempt > 0 && old.regular &&
        std::equal(bytes.begin(), bytes.end(), old.head.begin(), old.head.end())) {
      // An empty result also equals the empty head of a missing file; without the test of regular
      // it would count as stored.
      return {true, ""};
    }
    OldFile latest;
    std::optional<std::string> refusal;
    const auto stillAsRead = [&] {
      return change == nullptr || unchangedSince(target, readLimit, old, latest, refusal);
    };
    const Replacement replaced = replaceByTemporary(target, old, bytes, stillAsRead);
    if (!replaced.superseded) {
      if (replaced.stored) {
        return {true, ""};
      }
      // Only a refused temporary with an old file to write into goes on to the write in place,
      // which overwrites the old bytes as it goes. On Windows a full disk stops here instead.
      if (!replaced.temporaryRefused || !old.regular) {
        return {false, where + " cannot be saved (" + replaced.reason + ")"};
      }
      if (stillAsRead()) {
        if (writeInPlace(target, bytes)) {
          return {true, ""};
        }
        return {false, "no new " + where + " can be made (" + replaced.reason +
                           ") and the old one cannot be written (" + lastReason() + ")"};
      }
    }
    if (refusal) {
      return {false, *refusal + "; it is kept as it is"};
    }
    // The next pass applies the change to the bytes stillAsRead has just read, without another
    // inspect first.
    old = std::move(latest);
  }
  return {false, where + " kept changing while it was saved"};
}

} // namespace PlatformFiles::SaveSequence

namespace PlatformFiles {

// With a null change the target's bytes are not read, so the limit of 0 plays no part. The reason
// for a failure is dropped.
bool replaceFile(const char* path, std::span<const std::uint8_t> bytes) {
  return SaveSequence::saveInOrder(path, 0, nullptr, bytes).stored;
}

Platform::FileUpdate updateFile(const char* path, std::size_t readLimit,
                                const Platform::FileChange& change) {
  return SaveSequence::saveInOrder(path, readLimit, &change, {});
}

} // namespace PlatformFiles
