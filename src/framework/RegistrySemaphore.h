// The semaphore that serialises the announcements to the host's registry.

#ifndef GNDECODER_SRC_FRAMEWORK_REGISTRYSEMAPHORE_H_
#define GNDECODER_SRC_FRAMEWORK_REGISTRYSEMAPHORE_H_

#include "GnDecoder/platform/CSemaphore.h"

namespace gn::detail {

// Serialises the announcements to the host's registry; reachable from nowhere else.
CSemaphore& RegistrySemaphore();

}  // namespace gn::detail

#endif  // GNDECODER_SRC_FRAMEWORK_REGISTRYSEMAPHORE_H_
