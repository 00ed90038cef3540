// A minimal host application: it implements the instance registry, lets a "decoder" build
// ionosphere and UTC blocks, hands them to a "consumer" that keeps clones, releases
// everything and prints what its registry saw.

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "GnDecoder/GnDecoder.h"

namespace {

class HostApp : public CWinApp, public ARefCountMan {
public:
    void AddInstance(int /*kind*/, const char* name) override {
        std::lock_guard lock(mutex_);
        Counter& counter = counters_[name];
        ++counter.live;
        ++counter.created;
        counter.peak = std::max(counter.peak, counter.live);
    }

    void RemoveInstance(int /*kind*/, const char* name) override {
        std::lock_guard lock(mutex_);
        --counters_[name].live;
    }

    // Prints the counts and returns whether every block has gone.
    bool Report() const {
        std::lock_guard lock(mutex_);
        bool allGone = true;
        std::printf("%-16s %8s %6s %6s\n", "registry name", "created", "peak", "live");
        for (const auto& [name, counter] : counters_) {
            std::printf("%-16s %8d %6d %6d\n", name.c_str(), counter.created, counter.peak,
                        counter.live);
            allGone = allGone && counter.live == 0;
        }
        return allGone;
    }

private:
    struct Counter {
        int live = 0;
        int peak = 0;
        int created = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Counter> counters_;
};

// The decoder side: fills plain input records and builds blocks from them.
std::vector<NotifyData*> DecodeNavigationMessage() {
    const IONOT iono{{1.1176e-8, 7.4506e-9, -5.9605e-8, -5.9605e-8},
                     {90112.0, 0.0, -196608.0, -65536.0},
                     1387000000};
    UTCT utc{};
    utc.offset = -9.3132e-10;
    utc.drift = -2.6645e-15;
    utc.referenceTime = 405504.0;
    utc.referenceWeek = 225;  // broadcast modulo 1024: widened to 1249
    utc.leapSeconds = 18;
    utc.changeWeek = 137;
    utc.changeDay = 7;
    utc.changeLeapSeconds = 18;
    utc.receivedTime = 1387000000;
    return {new IonoRawBlock(&iono), new UTCTimeBlock(&utc)};
}

// The consumer side: reads through the interfaces and keeps clones.
std::vector<NotifyData*> Consume(const std::vector<NotifyData*>& notifications) {
    std::vector<NotifyData*> kept;
    for (NotifyData* data : notifications) {
        if (data == nullptr) {
            continue;
        }
        if (auto* iono = dynamic_cast<AIonoRawBlock*>(data)) {
            std::printf("ionosphere: alpha0 %.4e, beta0 %.1f, second of week %.0f\n", iono->a0(),
                        iono->b0(), iono->Sec());
        } else if (auto* utc = dynamic_cast<AUTCTimeBlock*>(data)) {
            std::printf("UTC: A0 %.4e, reference week %d, leap seconds %d\n", utc->Offset(),
                        utc->ReferenceWeek(), utc->LeapSeconds());
        }
        kept.push_back(data->Clone());
    }
    return kept;
}

}  // namespace

int main() {
    HostApp app;
    std::vector<NotifyData*> notifications = DecodeNavigationMessage();
    std::vector<NotifyData*> kept = Consume(notifications);
    for (NotifyData* data : notifications) {
        data->Delete();
    }
    for (NotifyData* data : kept) {
        data->Delete();
    }
    const bool allGone = app.Report();
    std::printf("%s\n", allGone ? "every block released" : "blocks still alive");
    return allGone ? 0 : 1;
}
