// The root of every block: the registry name and the announcements to the host's registry.
//
// Each RefCount tells the host's ARefCountMan once that an object of its name exists (at
// construction) and once that it has gone (at destruction). The host is the current
// application object of the module state, cross-cast to ARefCountMan with a run-time check;
// the result is kept for as long as the current application object and its dynamic type stay
// the same, so the cast runs once per application object and type rather than per
// announcement. Without a host, or with one that does not implement the interface, nothing is
// announced. The library counts nothing itself.
//
// Thread-safety: any thread may construct and destroy blocks. For an ARefCountMan host one
// process-wide lock lets one announcement at a time reach the host; a host that implements
// AConcurrentRefCountMan instead is entered by several threads at once. The host must not
// create or destroy blocks inside AddInstance or RemoveInstance (the lock is not re-entrant).

#ifndef GNDECODER_FRAMEWORK_REFCOUNT_H_
#define GNDECODER_FRAMEWORK_REFCOUNT_H_

#include "GnDecoder/Export.h"
#include "GnDecoder/platform/CString.h"

// The host's instance registry, implemented by the host's application class beside CWinApp:
//
//   class HostApp : public CWinApp, public ARefCountMan { ... };
//
// `kind` is always 0. `name` is valid only for the duration of the call.
class GNDECODER_EXPORT ARefCountMan {
public:
    virtual void AddInstance(int kind, const char* name) = 0;
    virtual void RemoveInstance(int kind, const char* name) = 0;

protected:
    ~ARefCountMan() = default;
};

// A host registry that may be entered by several threads at once. A host that implements this
// interface (in place of ARefCountMan, which it extends) declares that its AddInstance and
// RemoveInstance are safe to call concurrently; the library then announces to it without its
// process-wide lock. Whether a host is concurrent is a property of its class:
//
//   class HostApp : public CWinApp, public AConcurrentRefCountMan { ... };
class GNDECODER_EXPORT AConcurrentRefCountMan : public ARefCountMan {
protected:
    ~AConcurrentRefCountMan() = default;
};

class GNDECODER_EXPORT RefCount {
public:
    // Copies `name` and announces the new object under it.
    explicit RefCount(const char* name);
    // Copies the other object's name and announces the new object: the name is then announced
    // once for each object.
    RefCount(const RefCount& other);
    // Takes the other object's name without announcing or withdrawing anything; the object is
    // later withdrawn under the name it holds then.
    RefCount& operator=(const RefCount& other) = default;
    // Withdraws the announcement under the name held now.
    virtual ~RefCount();

    const CString& RegistryName() const { return registryName_; }

private:
    CString registryName_;
};

#endif  // GNDECODER_FRAMEWORK_REFCOUNT_H_
