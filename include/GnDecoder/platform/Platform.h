// The platform layer in one include: strings, semaphores, the application object and module
// state, and extension modules.

#ifndef GNDECODER_PLATFORM_PLATFORM_H_
#define GNDECODER_PLATFORM_PLATFORM_H_

#include "GnDecoder/platform/CSemaphore.h"
#include "GnDecoder/platform/CString.h"
#include "GnDecoder/platform/CWinApp.h"
#include "GnDecoder/platform/ExtensionModule.h"

#endif  // GNDECODER_PLATFORM_PLATFORM_H_
