// The platform's string class: registry names and texts cross the interface as CString,
// returned by value.

#ifndef GNDECODER_PLATFORM_CSTRING_H_
#define GNDECODER_PLATFORM_CSTRING_H_

#include <string>

using CString = std::string;

#endif  // GNDECODER_PLATFORM_CSTRING_H_
