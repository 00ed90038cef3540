#include "DemoHost.h"

#include <algorithm>

namespace gn::demo {

InstanceRegistry::Row& InstanceRegistry::Find(const char* name) {
    int used = used_.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i) {
        if (rows_[static_cast<std::size_t>(i)].name == name) {
            return rows_[static_cast<std::size_t>(i)];
        }
    }
    std::lock_guard lock(adding_);
    used = used_.load(std::memory_order_relaxed);
    for (int i = 0; i < used; ++i) {
        if (rows_[static_cast<std::size_t>(i)].name == name) {
            return rows_[static_cast<std::size_t>(i)];
        }
    }
    if (used == kRows) {
        return rows_.back();
    }
    Row& row = rows_[static_cast<std::size_t>(used)];
    row.name = name;
    used_.store(used + 1, std::memory_order_release);
    return row;
}

void InstanceRegistry::Add(const char* name) {
    Row& row = Find(name);
    row.created.fetch_add(1, std::memory_order_relaxed);
    const long long live = row.live.fetch_add(1, std::memory_order_relaxed) + 1;
    long long peak = row.peak.load(std::memory_order_relaxed);
    while (live > peak && !row.peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

void InstanceRegistry::Remove(const char* name) {
    Find(name).live.fetch_sub(1, std::memory_order_relaxed);
}

std::map<std::string, InstanceCount> InstanceRegistry::Counts() const {
    std::map<std::string, InstanceCount> counts;
    const int used = used_.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i) {
        const Row& row = rows_[static_cast<std::size_t>(i)];
        counts[row.name] = {row.created.load(), row.live.load(), row.peak.load()};
    }
    return counts;
}

bool InstanceRegistry::AllReleased() const {
    const int used = used_.load(std::memory_order_acquire);
    return std::all_of(rows_.begin(), rows_.begin() + used,
                       [](const Row& row) { return row.live.load() == 0; });
}

void DemoHost::AddInstance(int /*kind*/, const char* name) {
    registry_.Add(name);
}

void DemoHost::RemoveInstance(int /*kind*/, const char* name) {
    registry_.Remove(name);
}

void SerialDemoHost::AddInstance(int /*kind*/, const char* name) {
    registry_.Add(name);
}

void SerialDemoHost::RemoveInstance(int /*kind*/, const char* name) {
    registry_.Remove(name);
}

}  // namespace gn::demo
