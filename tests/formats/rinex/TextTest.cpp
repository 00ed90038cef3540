#include "Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace gn::rinex::detail {
namespace {

// What FitsFixed must answer: printf's "%.*f" of the value takes at most `width` columns.
bool PrintedFits(double value, int width, int decimals) {
    char buffer[512];
    return std::isfinite(value) &&
           std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value) <= width;
}

TEST(Text, FitsFixedAgreesWithPrintingAroundEveryFieldsLimit) {
    struct Field {
        int width;
        int decimals;
    };
    const Field fields[] = {{14, 3}, {14, 4}, {10, 3}, {15, 12}, {3, 0}, {2, 1}};
    for (const Field& field : fields) {
        const int integerDigits = field.width - field.decimals - 2;
        for (int digits = integerDigits - 2; digits <= integerDigits + 2; ++digits) {
            const double limit = std::pow(10.0, digits);
            const double half = 0.5 * std::pow(10.0, -field.decimals);
            for (const double value : {limit, limit - half, limit - 2 * half, 0.9 * limit,
                                       0.8999 * limit, limit + half, 0.0}) {
                for (const double signedValue : {value, -value}) {
                    EXPECT_EQ(FitsFixed(signedValue, field.width, field.decimals),
                              PrintedFits(signedValue, field.width, field.decimals))
                        << signedValue << " in " << field.width << "." << field.decimals;
                }
            }
        }
    }
    EXPECT_FALSE(FitsFixed(std::numeric_limits<double>::quiet_NaN(), 14, 3));
    EXPECT_FALSE(FitsFixed(std::numeric_limits<double>::infinity(), 14, 3));
}

}  // namespace
}  // namespace gn::rinex::detail
