// The resources of the dialog module, linked into the module chain when the module loads.

#ifndef GNDECODER_UI_UIRESOURCES_H_
#define GNDECODER_UI_UIRESOURCES_H_

#include <span>

#include "GnDecoder/platform/ExtensionModule.h"

namespace gn::detail {

// Constant data: safe to use from any static initialiser.
std::span<const AFX_RESOURCE> UiResources();

}  // namespace gn::detail

#endif  // GNDECODER_UI_UIRESOURCES_H_
