// Durable saves of a file. The new bytes go to a temporary file beside the
// target, which is flushed and then renamed over it, so that a crash, a kill
// or a full disk at any moment leaves either the old file or the new one.
// Around that:
// - every save holds a lock on a lock file beside the target (".NAME.lock")
//   and so waits for another program's save of the same file; it gives up
//   waiting after a short while and then saves all the same;
// - an update looks at the target again right before the rename and, when
//   another save changed it meanwhile, makes its change again on what that
//   save left (so a save that was slow or waited in vain undoes no other);
// - the new file gets the old one's permission bits;
// - a symbolic link is followed, and its target replaced in the target's own
//   folder, when the link and its folder belong to the player and no one
//   else may write that folder; any other link is replaced by a plain file;
// - when the folder refuses the temporary file but the file itself may be
//   written, the bytes are written into it in place;
// - the temporary's name has a part drawn at random (".NAME.PID.XXXXXX.tmp"),
//   so that no one can make it first in a folder others may write;
// - temporary files that killed saves left (of that pattern or the older
//   ".NAME.PID.N.tmp", of processes that are gone and files of this user)
//   are removed;
// - a file-size limit makes the write fail rather than end the program.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <span>

namespace PlatformFiles {

// True when the target holds exactly these bytes and that has reached the
// disk. A failure up to the rename leaves the old file untouched; a failure
// to flush the folder afterwards leaves the new file, whole, in place.
// Either way no temporary file is left behind.
bool replaceFile(const char* path, std::span<const std::uint8_t> bytes);

// Reads the file under the lock, hands at most `readLimit` of its bytes to
// `change` (none when there is no file, or when it is no regular file) and
// saves what `change` returns as replaceFile does. A file that is there but
// cannot be read (its permissions, an I/O error) is never replaced, and
// `change` is not called.
Platform::FileUpdate updateFile(const char* path, std::size_t readLimit,
                                const Platform::FileChange& change);

} // namespace PlatformFiles
