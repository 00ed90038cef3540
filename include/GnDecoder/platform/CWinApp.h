// The host application's base class and the process-wide module state.
//
// A host derives its application class from CWinApp (and, to hear of live blocks, from
// ARefCountMan or AConcurrentRefCountMan) and creates one object of it. The module state is
// shared by the host and every module of the process; it names the current application object.
//
// Thread-safety: create and destroy the application object before and after the threads that
// create blocks; the current-application pointer is read without a lock.

#ifndef GNDECODER_PLATFORM_CWINAPP_H_
#define GNDECODER_PLATFORM_CWINAPP_H_

#include "GnDecoder/Export.h"

class CWinApp;

struct GNDECODER_EXPORT AFX_MODULE_STATE {
    // The application object of the process, or null while there is none.
    CWinApp* m_pCurrentWinApp = nullptr;
};

// The one module state of the process, shared by the host and all modules. Never null.
GNDECODER_EXPORT AFX_MODULE_STATE* AfxGetModuleState();

class GNDECODER_EXPORT CWinApp {
public:
    // Makes this object the current application of the module state.
    CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    // Clears the current application when it is still this object. Virtual so that a checked
    // cross-cast reaches the other bases of the host's application class.
    virtual ~CWinApp();
};

#endif  // GNDECODER_PLATFORM_CWINAPP_H_
