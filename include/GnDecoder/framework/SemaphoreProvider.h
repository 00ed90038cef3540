// The two process-wide semaphores that the host's parts share.
//
// Both admit one holder at a time (initial and maximum count 1). Every SemaphoreProvider, from
// any thread, returns the same two objects for as long as the module is loaded; the pointers
// become invalid when it is unloaded. The library itself never waits on them.
//
// Example:
//   SemaphoreProvider provider;
//   if (provider.GetChartSemaphore()->Lock(100)) { draw(); provider.GetChartSemaphore()->Unlock();
//   }

#ifndef GNDECODER_FRAMEWORK_SEMAPHOREPROVIDER_H_
#define GNDECODER_FRAMEWORK_SEMAPHOREPROVIDER_H_

#include "GnDecoder/Export.h"
#include "GnDecoder/platform/CSemaphore.h"

class GNDECODER_EXPORT SemaphoreProvider {
public:
    // The shared semaphore.
    CSemaphore* GetSemaphore();
    // The chart semaphore, another object than the shared one.
    CSemaphore* GetChartSemaphore();
};

#endif  // GNDECODER_FRAMEWORK_SEMAPHOREPROVIDER_H_
