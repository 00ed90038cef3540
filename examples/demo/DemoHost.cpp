#include "DemoHost.h"

#include <algorithm>

namespace gn::demo {

void DemoHost::AddInstance(int /*kind*/, const char* name) {
    std::lock_guard lock(mutex_);
    InstanceCount& count = counts_[name];
    ++count.created;
    ++count.live;
    count.peak = std::max(count.peak, count.live);
}

void DemoHost::RemoveInstance(int /*kind*/, const char* name) {
    std::lock_guard lock(mutex_);
    --counts_[name].live;
}

std::map<std::string, InstanceCount> DemoHost::Counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

bool DemoHost::AllReleased() const {
    std::lock_guard lock(mutex_);
    return std::all_of(counts_.begin(), counts_.end(),
                       [](const auto& entry) { return entry.second.live == 0; });
}

}  // namespace gn::demo
