// The demo's application object: the host side of the instance registry.
//
// It is the process's CWinApp and implements ARefCountMan, so every block the library creates
// or destroys is announced to it. It counts, per registry name, the blocks created, alive now
// and alive at most at once.
//
// Thread-safety: the announcements arrive from any thread; the counts are kept under a mutex.

#ifndef GNDECODER_EXAMPLES_DEMO_DEMOHOST_H_
#define GNDECODER_EXAMPLES_DEMO_DEMOHOST_H_

#include <map>
#include <mutex>
#include <string>

#include "GnDecoder/GnDecoder.h"

namespace gn::demo {

struct InstanceCount {
    long long created = 0;
    long long live = 0;
    long long peak = 0;
};

class DemoHost : public CWinApp, public ARefCountMan {
public:
    DemoHost() = default;
    DemoHost(const DemoHost&) = delete;
    DemoHost& operator=(const DemoHost&) = delete;
    ~DemoHost() override = default;

    void AddInstance(int kind, const char* name) override;
    void RemoveInstance(int kind, const char* name) override;

    // The counts per registry name, as they stand now.
    std::map<std::string, InstanceCount> Counts() const;
    // Whether every announced block has been withdrawn.
    bool AllReleased() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, InstanceCount> counts_;
};

}  // namespace gn::demo

#endif  // GNDECODER_EXAMPLES_DEMO_DEMOHOST_H_
