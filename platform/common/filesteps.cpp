/*
 * Answers true for each step, so nothing here stops a save.
 */
#include "platform/common/filesteps.h"

namespace PlatformCommon {

bool fileStepAllowed(ReplaceStep) {
  return true;
}

} // namespace PlatformCommon
