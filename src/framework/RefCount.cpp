#include "GnDecoder/framework/RefCount.h"

#include "GnDecoder/platform/CWinApp.h"
#include "framework/RegistrySemaphore.h"

namespace {

// The host's registry, looked up anew each time: the current application object, if it
// implements ARefCountMan.
ARefCountMan* FindHost() {
    return dynamic_cast<ARefCountMan*>(AfxGetModuleState()->m_pCurrentWinApp);
}

void Announce(const CString& name) {
    CSemaphore& semaphore = gn::detail::RegistrySemaphore();
    if (!semaphore.Lock()) {
        return;
    }
    if (ARefCountMan* host = FindHost()) {
        host->AddInstance(0, name.c_str());
    }
    semaphore.Unlock();
}

void Withdraw(const CString& name) {
    CSemaphore& semaphore = gn::detail::RegistrySemaphore();
    if (!semaphore.Lock()) {
        return;
    }
    if (ARefCountMan* host = FindHost()) {
        host->RemoveInstance(0, name.c_str());
    }
    semaphore.Unlock();
}

}  // namespace

RefCount::RefCount(const char* name) : registryName_(name != nullptr ? name : "") {
    Announce(registryName_);
}

RefCount::RefCount(const RefCount& other) : registryName_(other.registryName_) {
    Announce(registryName_);
}

RefCount::~RefCount() {
    Withdraw(registryName_);
}
