#include "OutOfLine.h"

namespace gn::bench {

void StoreOutOfLine(double* table, int index, double value) {
    table[index] = value;
}

double LoadOutOfLine(const double* table, int index) {
    return table[index];
}

}  // namespace gn::bench
