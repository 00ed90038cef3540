// The module's own objects that live from load to unload.

#ifndef GNDECODER_SRC_FRAMEWORK_MODULESTATE_H_
#define GNDECODER_SRC_FRAMEWORK_MODULESTATE_H_

#include "GnDecoder/platform/CSemaphore.h"

namespace gn::detail {

// Serialises the announcements to the host's registry; reachable from nowhere else.
CSemaphore& RegistrySemaphore();

}  // namespace gn::detail

#endif  // GNDECODER_SRC_FRAMEWORK_MODULESTATE_H_
