// Functions of a shared library of their own, called across the library boundary: the
// baseline of the per-value write and read operations of the blocks.

#ifndef GNDECODER_BENCH_OUTOFLINE_H_
#define GNDECODER_BENCH_OUTOFLINE_H_

namespace gn::bench {

// table[index] = value.
__attribute__((visibility("default"))) void StoreOutOfLine(double* table, int index, double value);
// table[index].
__attribute__((visibility("default"))) double LoadOutOfLine(const double* table, int index);

}  // namespace gn::bench

#endif  // GNDECODER_BENCH_OUTOFLINE_H_
