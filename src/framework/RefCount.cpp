#include "GnDecoder/framework/RefCount.h"

#include <atomic>
#include <mutex>
#include <typeinfo>

#include "GnDecoder/platform/CWinApp.h"
#include "framework/RegistrySemaphore.h"

namespace {

// The host found for the current application object, and whether it is entered concurrently.
struct Host {
    ARefCountMan* registry = nullptr;
    bool concurrent = false;
};

// The last lookup, valid while the current application object and its dynamic type are those
// it was made for. A sequence lock: the fields are written under a mutex between two steps of
// the sequence number, and read without a lock by anyone who sees the same even number before
// and after (no fences, so that ThreadSanitizer follows every ordering).
class HostLookup {
public:
    Host Find() {
        // The module state is one object for the whole process; its address is asked once.
        static AFX_MODULE_STATE* const moduleState = AfxGetModuleState();
        CWinApp* app = moduleState->m_pCurrentWinApp;
        if (app == nullptr) {
            return {};
        }
        const std::type_info* type = &typeid(*app);
        // Acquire loads throughout: a field written by a newer refresh makes the second look at
        // the sequence number see that refresh too.
        const unsigned before = sequence_.load(std::memory_order_acquire);
        const bool same = app_.load(std::memory_order_acquire) == app &&
                          type_.load(std::memory_order_acquire) == type;
        const Host cached{registry_.load(std::memory_order_acquire),
                          concurrent_.load(std::memory_order_acquire)};
        if (same && (before & 1u) == 0 && sequence_.load(std::memory_order_relaxed) == before) {
            return cached;
        }
        return Refresh(app, type);
    }

private:
    Host Refresh(CWinApp* app, const std::type_info* type) {
        const Host found{dynamic_cast<ARefCountMan*>(app),
                         dynamic_cast<AConcurrentRefCountMan*>(app) != nullptr};
        std::lock_guard lock(mutex_);
        const unsigned sequence = sequence_.load(std::memory_order_relaxed);
        sequence_.store(sequence + 1, std::memory_order_relaxed);
        // Release stores: a reader that sees any of the new fields sees the odd number too.
        app_.store(app, std::memory_order_release);
        type_.store(type, std::memory_order_release);
        registry_.store(found.registry, std::memory_order_release);
        concurrent_.store(found.concurrent, std::memory_order_release);
        sequence_.store(sequence + 2, std::memory_order_release);
        return found;
    }

    std::atomic<unsigned> sequence_{0};
    std::atomic<CWinApp*> app_{nullptr};
    std::atomic<const std::type_info*> type_{nullptr};
    std::atomic<ARefCountMan*> registry_{nullptr};
    std::atomic<bool> concurrent_{false};
    std::mutex mutex_;
};

constinit HostLookup hostLookup;

// Tells the host of one object (added or removed), under the registry lock unless the host is
// concurrent.
template <bool kAdded>
void Tell(const CString& name) {
    const Host host = hostLookup.Find();
    if (host.registry == nullptr) {
        return;
    }
    auto announce = [&host, &name] {
        if constexpr (kAdded) {
            host.registry->AddInstance(0, name.c_str());
        } else {
            host.registry->RemoveInstance(0, name.c_str());
        }
    };
    if (host.concurrent) {
        announce();
        return;
    }
    CSemaphore& semaphore = gn::detail::RegistrySemaphore();
    if (!semaphore.Lock()) {
        return;
    }
    announce();
    semaphore.Unlock();
}

}  // namespace

RefCount::RefCount(const char* name) : registryName_(name != nullptr ? name : "") {
    Tell<true>(registryName_);
}

RefCount::RefCount(const RefCount& other) : registryName_(other.registryName_) {
    Tell<true>(registryName_);
}

RefCount::~RefCount() {
    Tell<false>(registryName_);
}
