// The platform layer in one include: strings, semaphores, the application object and module
// state, extension modules, and the mode of new files.

#ifndef GNDECODER_PLATFORM_PLATFORM_H_
#define GNDECODER_PLATFORM_PLATFORM_H_

#include "GnDecoder/platform/CSemaphore.h"
#include "GnDecoder/platform/CString.h"
#include "GnDecoder/platform/CWinApp.h"
#include "GnDecoder/platform/ExtensionModule.h"
#include "GnDecoder/platform/FileMode.h"

#endif  // GNDECODER_PLATFORM_PLATFORM_H_
