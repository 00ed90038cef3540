// Extension modules: libraries that join the host application and make their resources
// available to it.
//
// A module keeps one AFX_EXTENSION_MODULE record. When the library is loaded it calls
// AfxInitExtensionModule and creates a CDynLinkLibrary, which links the module into the
// process's chain of loaded modules; when it is unloaded, AfxTermExtensionModule unlinks it.
// AfxFindResource looks a resource up by number through that chain, newest module first.
//
// Example:
//   static AFX_EXTENSION_MODULE module{.resources = kMyResources};
//   static const AfxModuleEntry entry(module);  // links at load, unlinks at unload
//
// Thread-safety: the chain is guarded by a lock; resources must outlive their module's link.

#ifndef GNDECODER_PLATFORM_EXTENSIONMODULE_H_
#define GNDECODER_PLATFORM_EXTENSIONMODULE_H_

#include <span>
#include <string>
#include <vector>

#include "GnDecoder/Export.h"

enum class AfxResourceType { Dialog };

// A resource that a module carries, found by its type and number.
struct AFX_RESOURCE {
    AfxResourceType type;
    unsigned int id;
    const void* data;  // the resource's own record; its type says what it points to
};

struct AFX_EXTENSION_MODULE {
    bool bInitialized = false;
    const void* hModule = nullptr;            // handle given at initialisation
    std::span<const AFX_RESOURCE> resources;  // the module's resources, set by the module
};

// Marks the module initialised with its handle. Returns false for a null handle.
GNDECODER_EXPORT bool AfxInitExtensionModule(AFX_EXTENSION_MODULE& module, const void* hModule);

// Unlinks the links created for `module` (or, with `all`, every link of the chain) and deletes
// them. The record is no longer initialised afterwards.
GNDECODER_EXPORT void AfxTermExtensionModule(AFX_EXTENSION_MODULE& module, bool all = false);

// The link of a module into the process's chain. Created with new; deleted by
// AfxTermExtensionModule.
class GNDECODER_EXPORT CDynLinkLibrary {
public:
    explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& module, bool system = false);
    CDynLinkLibrary(const CDynLinkLibrary&) = delete;
    CDynLinkLibrary& operator=(const CDynLinkLibrary&) = delete;
    virtual ~CDynLinkLibrary();

    const AFX_EXTENSION_MODULE& Module() const { return module_; }
    bool IsSystem() const { return system_; }

private:
    AFX_EXTENSION_MODULE& module_;
    bool system_;
};

// A module's entry and exit: links `module` into the chain when constructed (with the handle of
// the shared object that holds the record) and unlinks it when destroyed. A module defines one
// static object of it, after its other static objects, so that it joins the host when the
// library is loaded and leaves when it is unloaded.
class GNDECODER_EXPORT AfxModuleEntry {
public:
    explicit AfxModuleEntry(AFX_EXTENSION_MODULE& module);
    AfxModuleEntry(const AfxModuleEntry&) = delete;
    AfxModuleEntry& operator=(const AfxModuleEntry&) = delete;
    ~AfxModuleEntry();

private:
    AFX_EXTENSION_MODULE& module_;
};

// The resource of that type and number in the newest linked module that has one, or null.
GNDECODER_EXPORT const AFX_RESOURCE* AfxFindResource(AfxResourceType type, unsigned int id);

// The handles of the linked modules, newest first.
GNDECODER_EXPORT std::vector<const void*> AfxLinkedModules();

// The handle of the shared object (or program) that contains `address`: pass the address of
// one of the module's own objects. Null when the address belongs to no loaded object.
GNDECODER_EXPORT const void* AfxModuleHandleOf(const void* address);

// The file of the loaded object with that handle, or an empty string.
GNDECODER_EXPORT std::string AfxModuleFileName(const void* hModule);

#endif  // GNDECODER_PLATFORM_EXTENSIONMODULE_H_
