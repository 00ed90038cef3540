#include "GnDecoder/gnss/Decoder.h"

namespace gn {

// Here, once, so that the interface's type information lives in the core.
Decoder::~Decoder() = default;

}  // namespace gn
