// A counting allocator for the decoder fuzz targets: the program's operator new and delete
// record the size of every allocation made while counting is on, and the peak of what those
// allocations hold at once. A fuzz target links it to bound a decoder's own memory.
//
// Example:
//   gn::fuzz::ResetAllocationCount();
//   {
//       const gn::fuzz::Counting decoding(true);
//       ... decode ...
//   }
//   Check(gn::fuzz::PeakAllocatedBytes() <= limit, "memory bounded");
//
// Thread-safety: none; a fuzzer runs one input at a time on one thread.

#ifndef GNDECODER_FUZZ_COUNTINGALLOCATOR_H_
#define GNDECODER_FUZZ_COUNTINGALLOCATOR_H_

#include <cstddef>

namespace gn::fuzz {

// Counts the allocations made while it lives (on) or not (off), and restores the state before
// it when it ends: a nested Counting(false) leaves out what the target itself allocates.
class Counting {
public:
    explicit Counting(bool on);
    ~Counting();
    Counting(const Counting&) = delete;
    Counting& operator=(const Counting&) = delete;

private:
    bool before_;
};

// Forgets what was counted: nothing held, a peak of 0.
void ResetAllocationCount();
// The most bytes the counted allocations held at once since the last reset.
std::size_t PeakAllocatedBytes();

}  // namespace gn::fuzz

#endif  // GNDECODER_FUZZ_COUNTINGALLOCATOR_H_
