// Turns a dialog template into toolkit widgets: the dialog window with its frame, caption,
// font and position, and one control window per template item.

#ifndef GNDECODER_SRC_UI_DIALOG_RENDER_H_
#define GNDECODER_SRC_UI_DIALOG_RENDER_H_

#include <memory>
#include <vector>

#include "GnDecoder/ui/CDialog.h"
#include "ui/dialog/DialogWidget.h"

namespace gn::detail {

struct RenderedControl {
    int id;
    std::unique_ptr<CWnd> window;
};

struct RenderedDialog {
    std::unique_ptr<DialogWidget> widget;
    std::vector<RenderedControl> controls;  // in tab order
    QWidget* firstTabStop = nullptr;        // the first visible control with kTabStop, or null
};

// Builds the window for `dialog` from `dialogTemplate`, not yet shown. `parent` may be null.
RenderedDialog RenderDialog(const DialogTemplate& dialogTemplate, CWnd& dialog, QWidget* parent);

}  // namespace gn::detail

#endif  // GNDECODER_SRC_UI_DIALOG_RENDER_H_
