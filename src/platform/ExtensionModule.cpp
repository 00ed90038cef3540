#include "GnDecoder/platform/ExtensionModule.h"

#include <dlfcn.h>

#include <algorithm>
#include <mutex>

namespace {

// The chain of linked modules, newest first. Links register and unregister themselves.
struct ModuleChain {
    std::mutex mutex;
    std::vector<CDynLinkLibrary*> links;
};

ModuleChain& Chain() {
    // Never destroyed: modules may unlink from their own static destructors after ours ran.
    static ModuleChain* chain = new ModuleChain;
    return *chain;
}

}  // namespace

bool AfxInitExtensionModule(AFX_EXTENSION_MODULE& module, const void* hModule) {
    if (hModule == nullptr) {
        return false;
    }
    module.hModule = hModule;
    module.bInitialized = true;
    return true;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& module, bool all) {
    std::vector<CDynLinkLibrary*> doomed;
    {
        ModuleChain& chain = Chain();
        std::lock_guard lock(chain.mutex);
        for (CDynLinkLibrary* link : chain.links) {
            if (all || &link->Module() == &module) {
                doomed.push_back(link);
            }
        }
    }
    for (CDynLinkLibrary* link : doomed) {
        delete link;
    }
    module.bInitialized = false;
}

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& module, bool system)
    : module_(module), system_(system) {
    ModuleChain& chain = Chain();
    std::lock_guard lock(chain.mutex);
    chain.links.insert(chain.links.begin(), this);
}

CDynLinkLibrary::~CDynLinkLibrary() {
    ModuleChain& chain = Chain();
    std::lock_guard lock(chain.mutex);
    std::erase(chain.links, this);
}

AfxModuleEntry::AfxModuleEntry(AFX_EXTENSION_MODULE& module) : module_(module) {
    if (AfxInitExtensionModule(module_, AfxModuleHandleOf(&module_))) {
        new CDynLinkLibrary(module_, false);  // owned by the chain until termination
    }
}

AfxModuleEntry::~AfxModuleEntry() {
    AfxTermExtensionModule(module_, false);
}

const AFX_RESOURCE* AfxFindResource(AfxResourceType type, unsigned int id) {
    ModuleChain& chain = Chain();
    std::lock_guard lock(chain.mutex);
    for (const CDynLinkLibrary* link : chain.links) {
        for (const AFX_RESOURCE& resource : link->Module().resources) {
            if (resource.type == type && resource.id == id) {
                return &resource;
            }
        }
    }
    return nullptr;
}

std::vector<const void*> AfxLinkedModules() {
    ModuleChain& chain = Chain();
    std::lock_guard lock(chain.mutex);
    std::vector<const void*> handles;
    handles.reserve(chain.links.size());
    for (const CDynLinkLibrary* link : chain.links) {
        handles.push_back(link->Module().hModule);
    }
    return handles;
}

const void* AfxModuleHandleOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0) {
        return nullptr;
    }
    return info.dli_fbase;
}

std::string AfxModuleFileName(const void* hModule) {
    Dl_info info{};
    if (hModule == nullptr || dladdr(hModule, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return info.dli_fname;
}
