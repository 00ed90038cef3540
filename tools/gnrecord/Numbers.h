// Numbers as gnrecord prints them: the shortest text that reads back to the same value.
//
// Thread-safety: pure functions.

#ifndef GNDECODER_TOOLS_GNRECORD_NUMBERS_H_
#define GNDECODER_TOOLS_GNRECORD_NUMBERS_H_

#include <cstddef>
#include <string>

namespace gn::record {

// The double whose shortest text is the float's shortest text (40.12237F gives 40.12237, not
// 40.122371673583984), for printing a float through a double.
double FloatValue(float value);

// The shortest text that reads back to `value`; "nan", "inf" and "-inf" as such.
std::string NumberText(double value);

// "1 record", "2 records".
std::string Counted(std::size_t count, const std::string& noun);

}  // namespace gn::record

#endif  // GNDECODER_TOOLS_GNRECORD_NUMBERS_H_
