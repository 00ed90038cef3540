// The window manager's view of a dialog frame: which decorations and functions it offers.
//
// Qt tells an X11 window manager only the allowed functions of a caption without buttons, so
// managers that go by the decorations still draw minimise, maximise and close boxes that do
// nothing. These hints state both: the caption and border, and a close box and menu only with
// the system-menu style.

#ifndef GNDECODER_SRC_UI_DIALOG_FRAMEHINTS_H_
#define GNDECODER_SRC_UI_DIALOG_FRAMEHINTS_H_

#include <cstdint>

class QWidget;

namespace gn::detail {

// The five words of the _MOTIF_WM_HINTS property.
struct MotifHints {
    static constexpr std::uint32_t kFunctionsFlag = 1U;
    static constexpr std::uint32_t kDecorationsFlag = 2U;
    static constexpr std::uint32_t kFunctionResize = 2U;
    static constexpr std::uint32_t kFunctionMove = 4U;
    static constexpr std::uint32_t kFunctionMinimize = 8U;
    static constexpr std::uint32_t kFunctionMaximize = 16U;
    static constexpr std::uint32_t kFunctionClose = 32U;
    static constexpr std::uint32_t kDecorBorder = 2U;
    static constexpr std::uint32_t kDecorTitle = 8U;
    static constexpr std::uint32_t kDecorMenu = 16U;
    static constexpr std::uint32_t kDecorMinimize = 32U;
    static constexpr std::uint32_t kDecorMaximize = 64U;

    std::uint32_t flags = 0;
    std::uint32_t functions = 0;
    std::uint32_t decorations = 0;
    std::int32_t inputMode = 0;
    std::uint32_t status = 0;
};

// The hints of a fixed-size dialog frame of template style `style`.
MotifHints FrameHintsOf(unsigned int style);

// Sets the hints on the window's native window when it is an X11 window; does nothing on
// other platforms. Call once the native window exists and before it is mapped.
void ApplyFrameHints(QWidget& window, unsigned int style);

}  // namespace gn::detail

#endif  // GNDECODER_SRC_UI_DIALOG_FRAMEHINTS_H_
