#include "CountingAllocator.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// The allocation counter: every allocation carries its size and whether it was counted.
struct alignas(std::max_align_t) AllocationHeader {
    std::size_t size;
    bool counted;
};

bool counting = false;  // the decoder is running (the fuzzer runs one input at a time)
std::size_t liveBytes = 0;
std::size_t peakBytes = 0;

void* CountedAllocate(std::size_t size) {
    auto* header = static_cast<AllocationHeader*>(std::malloc(sizeof(AllocationHeader) + size));
    if (header == nullptr) {
        throw std::bad_alloc();
    }
    header->size = size;
    header->counted = counting;
    if (counting) {
        liveBytes += size;
        peakBytes = std::max(peakBytes, liveBytes);
    }
    return header + 1;
}

void CountedFree(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    auto* header = static_cast<AllocationHeader*>(pointer) - 1;
    if (header->counted) {
        liveBytes -= header->size;
    }
    std::free(header);
}

}  // namespace

namespace gn::fuzz {

Counting::Counting(bool on) : before_(counting) {
    counting = on;
}

Counting::~Counting() {
    counting = before_;
}

void ResetAllocationCount() {
    liveBytes = 0;
    peakBytes = 0;
}

std::size_t PeakAllocatedBytes() {
    return peakBytes;
}

}  // namespace gn::fuzz

void* operator new(std::size_t size) {
    return CountedAllocate(size);
}
void* operator new[](std::size_t size) {
    return CountedAllocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return CountedAllocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
    CountedFree(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
    CountedFree(pointer);
}
void operator delete(void* pointer) noexcept {
    CountedFree(pointer);
}
void operator delete[](void* pointer) noexcept {
    CountedFree(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    CountedFree(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    CountedFree(pointer);
}
