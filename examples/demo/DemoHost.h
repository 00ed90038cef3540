// The demo's application object: the host side of the instance registry.
//
// It is the process's CWinApp and counts, per registry name, the blocks created, alive now and
// alive at most at once. DemoHost declares a concurrent registry (AConcurrentRefCountMan): the
// library announces to it from several threads at once, without its process-wide lock.
// SerialDemoHost keeps the same counts behind the library's serialised registry
// (ARefCountMan), for comparison (`--serial-registry`).
//
// Thread-safety: the announcements arrive from any thread, at once for DemoHost; the counts
// are atomic, one row per registry name, and a new name is added under a mutex.

#ifndef GNDECODER_EXAMPLES_DEMO_DEMOHOST_H_
#define GNDECODER_EXAMPLES_DEMO_DEMOHOST_H_

#include <array>
#include <atomic>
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

// The counts, safe to update from several threads at once. A name's row is found without a
// lock once it exists; rows are never removed.
class InstanceRegistry {
public:
    void Add(const char* name);
    void Remove(const char* name);
    // The counts per registry name, as they stand now.
    std::map<std::string, InstanceCount> Counts() const;
    // Whether every announced block has been withdrawn.
    bool AllReleased() const;

private:
    // A line of its own per name, and apart from the object's first line, which the library
    // reads on every announcement.
    struct alignas(64) Row {
        std::string name;
        std::atomic<long long> created{0};
        std::atomic<long long> live{0};
        std::atomic<long long> peak{0};
    };
    // Far more than the library's registry names; names beyond it share the last row.
    static constexpr int kRows = 64;

    Row& Find(const char* name);

    std::array<Row, kRows> rows_;
    std::atomic<int> used_{0};
    std::mutex adding_;
};

// The application object, whichever way it hears of blocks.
class DemoApp : public CWinApp {
public:
    DemoApp() = default;
    DemoApp(const DemoApp&) = delete;
    DemoApp& operator=(const DemoApp&) = delete;
    ~DemoApp() override = default;

    std::map<std::string, InstanceCount> Counts() const { return registry_.Counts(); }
    bool AllReleased() const { return registry_.AllReleased(); }

protected:
    InstanceRegistry registry_;
};

class DemoHost : public DemoApp, public AConcurrentRefCountMan {
public:
    void AddInstance(int kind, const char* name) override;
    void RemoveInstance(int kind, const char* name) override;
};

class SerialDemoHost : public DemoApp, public ARefCountMan {
public:
    void AddInstance(int kind, const char* name) override;
    void RemoveInstance(int kind, const char* name) override;
};

}  // namespace gn::demo

#endif  // GNDECODER_EXAMPLES_DEMO_DEMOHOST_H_
