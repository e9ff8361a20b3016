// The fault tests' side of the file-save seam (platform/files/filesteps.h):
// a test program that links this gets its definition of fileStepAllowed in
// place of the program's, and with it the steps of every save to refuse.
#pragma once

#include "platform/files/filesteps.h"

#include <functional>
#include <optional>
#include <string>

namespace FileFaults {

using PlatformFiles::ReplaceStep;

// Each step of every save from now on asks `allowed` (empty: all allowed).
void setHook(std::function<bool(ReplaceStep step)> allowed);
// Refuses this one step of every save from now on (nullopt: none).
void failAt(std::optional<ReplaceStep> step);

std::string stepName(ReplaceStep step);

} // namespace FileFaults
