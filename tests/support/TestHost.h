// A host application for tests: a CWinApp that implements ARefCountMan, counts live instances
// per registry name and records every call in order.

#ifndef GNDECODER_TESTS_SUPPORT_TESTHOST_H_
#define GNDECODER_TESTS_SUPPORT_TESTHOST_H_

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "GnDecoder/framework/RefCount.h"
#include "GnDecoder/platform/CWinApp.h"

namespace gn::test {

class TestHost : public CWinApp, public ARefCountMan {
public:
    struct Call {
        bool add;
        int kind;
        std::string name;
        bool operator==(const Call&) const = default;
    };

    // A host for long runs (benchmarks) counts without keeping the list of calls.
    explicit TestHost(bool recordCalls = true) : recordCalls_(recordCalls) {}

    void AddInstance(int kind, const char* name) override { Record(true, kind, name); }
    void RemoveInstance(int kind, const char* name) override { Record(false, kind, name); }

    // Live instances of `name` (announced minus withdrawn).
    int Live(const std::string& name) const {
        std::lock_guard lock(mutex_);
        auto it = live_.find(name);
        return it == live_.end() ? 0 : it->second;
    }

    std::vector<Call> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    void Clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
        live_.clear();
    }

    // Whether every name's count is back at zero.
    bool AllReleased() const {
        std::lock_guard lock(mutex_);
        for (const auto& [name, count] : live_) {
            if (count != 0) {
                return false;
            }
        }
        return true;
    }

private:
    void Record(bool add, int kind, const char* name) {
        std::lock_guard lock(mutex_);
        if (recordCalls_) {
            calls_.push_back({add, kind, name});
        }
        live_[name] += add ? 1 : -1;
    }

    const bool recordCalls_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::map<std::string, int> live_;
};

// An application object that does not implement the registry interface.
class PlainApp : public CWinApp {};

}  // namespace gn::test

#endif  // GNDECODER_TESTS_SUPPORT_TESTHOST_H_
