// Start-up and shut-down of the dialog module: it joins the host application as an extension
// module when the library is loaded, so that its dialog template is found by number, and
// leaves when it is unloaded.

#include "GnDecoder/platform/ExtensionModule.h"
#include "ui/UiResources.h"

namespace {

AFX_EXTENSION_MODULE moduleRecord;

class ModuleEntry {
public:
    ModuleEntry() {
        moduleRecord.resources = gn::detail::UiResources();
        if (AfxInitExtensionModule(moduleRecord, AfxModuleHandleOf(&moduleRecord))) {
            new CDynLinkLibrary(moduleRecord, false);  // owned by the module chain
        }
    }
    ModuleEntry(const ModuleEntry&) = delete;
    ModuleEntry& operator=(const ModuleEntry&) = delete;
    ~ModuleEntry() { AfxTermExtensionModule(moduleRecord, false); }
};

const ModuleEntry moduleEntry;

}  // namespace
