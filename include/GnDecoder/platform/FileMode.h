// The permissions of files the libraries and tools make: a file written beside its target and
// renamed over it gets what a file opened there would have had.
//
// Thread-safety: safe from any thread (reads the process's status, changes nothing).

#ifndef GNDECODER_PLATFORM_FILEMODE_H_
#define GNDECODER_PLATFORM_FILEMODE_H_

#include <sys/types.h>

#include "GnDecoder/Export.h"

namespace gn {

// 0666 less the process's umask, read from the kernel's status of the process (umask() itself
// would change the mask for every thread meanwhile); 0644 when that cannot be read.
GNDECODER_EXPORT mode_t NewFileMode();

}  // namespace gn

#endif  // GNDECODER_PLATFORM_FILEMODE_H_
