#include "ui/dialog/FrameHints.h"

#include <QGuiApplication>
#include <QWidget>

#include "GnDecoder/ui/CDialog.h"

#ifdef GNDECODER_DIALOG_WITH_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace gn::detail {

MotifHints FrameHintsOf(unsigned int style) {
    MotifHints hints;
    hints.flags = MotifHints::kFunctionsFlag | MotifHints::kDecorationsFlag;
    hints.functions = MotifHints::kFunctionMove;
    if ((style & WindowStyle::kCaption) == WindowStyle::kCaption) {
        // A caption without system menu gives decorations 2 + 8 = 10 and functions 4; the system
        // menu raises them to 26 and 36.
        hints.decorations = MotifHints::kDecorBorder | MotifHints::kDecorTitle;
    }
    if ((style & WindowStyle::kSystemMenu) == WindowStyle::kSystemMenu) {
        hints.functions |= MotifHints::kFunctionClose;
        hints.decorations |= MotifHints::kDecorMenu;
    }
    return hints;
}

#ifdef GNDECODER_DIALOG_WITH_XCB
void ApplyFrameHints(QWidget& window, unsigned int style) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    static constexpr char kName[] = "_MOTIF_WM_HINTS";
    // The length leaves out the terminating zero. The 0 argument creates the atom if the server
    // lacks it.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
    if (atom == nullptr) {
        return;
    }
    const MotifHints hints = FrameHintsOf(style);
    // Sends the struct as five 32-bit words, so its field order is the wire layout. winId()
    // creates the native window if needed.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window.winId()), atom->atom, atom->atom, 32, 5,
                        &hints);
    // XCB buffers requests; the flush sends this one now.
    xcb_flush(connection);
    std::free(atom);
}
#else
void ApplyFrameHints(QWidget& /*window*/, unsigned int /*style*/) {}
#endif

}  // namespace gn::detail
