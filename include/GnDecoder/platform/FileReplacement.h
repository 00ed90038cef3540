// The mechanics of replacing a file only when its new content is whole: the new content goes
// into "<target>.partial-XXXXXX" beside the target, which is synced, closed and renamed over
// the target at the end, or removed when the writer gives up. A target that is not a regular
// file (a device, a pipe) cannot be replaced by a rename: it is written directly. A target
// that is a symbolic link is kept: the file it leads to is the one replaced.
//
// Every writer of the libraries and tools that replaces a file does it through these steps,
// so that they follow one rule: the temporary file gets the mode of the file it replaces, or
// what a new file would have (NewFileMode), and a failed run leaves an existing target as it
// was.
//
// Thread-safety: safe from any thread, on distinct descriptors.

#ifndef GNDECODER_PLATFORM_FILEREPLACEMENT_H_
#define GNDECODER_PLATFORM_FILEREPLACEMENT_H_

#include <cstddef>
#include <string>

#include "GnDecoder/Export.h"

namespace gn {

// Opens what a writer of `target` writes into: a new file beside it, its name in `temporary`;
// or `target` itself when it exists and is not a regular file, `temporary` then empty. The
// descriptor, or -1 with errno set (EISDIR for a folder).
GNDECODER_EXPORT int OpenReplacement(const std::string& target, std::string& temporary);

// Writes all `size` bytes at the descriptor's position, again after a signal: 0, or the errno
// of the failure (ENOSPC for a write that took nothing).
GNDECODER_EXPORT int WriteAll(int fd, const void* data, std::size_t size);

// Syncs and closes `fd` and sets it to -1 (closed whatever happens): 0, or the errno of the
// failure. A target written directly (`direct`) that cannot be synced (a pipe, a terminal) is
// no failure: what reached it is all there is.
GNDECODER_EXPORT int SyncAndClose(int& fd, bool direct);

// Renames the finished `temporary` over `target` and clears it: 0, or the errno of the failure
// (the temporary file is then removed). Nothing to do when `temporary` is empty (a target
// written directly).
GNDECODER_EXPORT int RenameOver(std::string& temporary, const std::string& target);

// Closes `fd` when it is open and removes `temporary` when there is one; both are cleared.
GNDECODER_EXPORT void DiscardReplacement(int& fd, std::string& temporary);

// Removes every temporary file opened and not yet renamed or discarded, in this process.
// Async-signal-safe: for a handler of a signal that ends the program.
GNDECODER_EXPORT void RemovePendingReplacements();

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files (RemovePendingReplacements)
// before they end the program the usual way, so that an interrupted run leaves no
// "<target>.partial-XXXXXX" behind. The handlers are installed when the first temporary file
// is opened, for the signals that still have their default action then: a signal the program
// was started to ignore stays ignored, and a handler the program installed before (a live
// command's stop request, which removes the files itself) stays. For a program's main.
GNDECODER_EXPORT void RemoveReplacementsOnSignals();

}  // namespace gn

#endif  // GNDECODER_PLATFORM_FILEREPLACEMENT_H_
