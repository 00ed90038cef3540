// The module's process-wide semaphores (the registry's own, the shared one and the chart one)
// and its start-up and shut-down.
//
// The three semaphores are static objects of this file, constructed before the module entry
// object below and destroyed after it, so the module is linked into the host application only
// while they exist. The entry runs when the library is loaded (at program start or by dlopen)
// and its destructor when it is unloaded.

#include "GnDecoder/framework/SemaphoreProvider.h"

#include "GnDecoder/platform/ExtensionModule.h"
#include "framework/RegistrySemaphore.h"

namespace {

CSemaphore registrySemaphore(1, 1);
CSemaphore sharedSemaphore(1, 1);
CSemaphore chartSemaphore(1, 1);

AFX_EXTENSION_MODULE moduleRecord;
const AfxModuleEntry moduleEntry(moduleRecord);

}  // namespace

CSemaphore& gn::detail::RegistrySemaphore() {
    return registrySemaphore;
}

CSemaphore* SemaphoreProvider::GetSemaphore() {
    return &sharedSemaphore;
}

CSemaphore* SemaphoreProvider::GetChartSemaphore() {
    return &chartSemaphore;
}
