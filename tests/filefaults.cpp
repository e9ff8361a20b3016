/*
 * Routes each save step's permission through one replaceable hook: setHook stores it, failAt
 * builds one that refuses a single step, and fileStepAllowed asks it.
 */
#include "filefaults.h"

#include <utility>

namespace {

// Built on the first call, so a save made during another file's static initialisation still finds
// a constructed, empty hook.
std::function<bool(FileFaults::ReplaceStep)>& hook() {
  static std::function<bool(FileFaults::ReplaceStep)> allowed;
  return allowed;
}

} // namespace

bool PlatformFiles::fileStepAllowed(ReplaceStep step) {
  return !hook() || hook()(step);
}

namespace FileFaults {

void setHook(std::function<bool(ReplaceStep step)> allowed) {
  hook() = std::move(allowed);
}

void failAt(std::optional<ReplaceStep> step) {
  if (!step) {
    // An empty function clears the hook, so fileStepAllowed returns true again.
    setHook({});
    return;
  }
  setHook([failing = *step](ReplaceStep asked) { return asked != failing; });
}

std::string stepName(ReplaceStep step) {
  switch (step) {
  case ReplaceStep::lock:
    return "lock";
  case ReplaceStep::read:
    return "read";
  case ReplaceStep::createTemporary:
    return "createTemporary";
  case ReplaceStep::write:
    return "write";
  case ReplaceStep::flushFile:
    return "flushFile";
  case ReplaceStep::rename:
    return "rename";
  case ReplaceStep::flushDirectory:
    return "flushDirectory";
  case ReplaceStep::writeInPlace:
    return "writeInPlace";
  }
  return "unknown";
}

} // namespace FileFaults
