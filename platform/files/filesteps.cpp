/*
 * Allows every step of a file save, whichever is asked.
 */
#include "platform/files/filesteps.h"

namespace PlatformFiles {

bool fileStepAllowed(ReplaceStep) {
  return true;
}

} // namespace PlatformFiles
