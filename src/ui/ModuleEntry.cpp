// Start-up and shut-down of the dialog module: it joins the host application as an extension
// module when the library is loaded, so that its dialog template is found by number, and
// leaves when it is unloaded.

#include "GnDecoder/platform/ExtensionModule.h"
#include "ui/UiResources.h"

namespace {

AFX_EXTENSION_MODULE moduleRecord{.resources = gn::detail::UiResources()};
const AfxModuleEntry moduleEntry(moduleRecord);

}  // namespace
