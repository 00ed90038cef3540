// The toolkit window of a modal dialog: a QDialog whose keys and close requests become the
// dialog's commands, so that the dialog class alone decides whether it ends.

#ifndef GNDECODER_SRC_UI_DIALOG_DIALOGWIDGET_H_
#define GNDECODER_SRC_UI_DIALOG_DIALOGWIDGET_H_

#include <QDialog>

class CWnd;

namespace gn::detail {

class DialogWidget : public QDialog {
public:
    // `owner` receives the commands; `foreground` raises and activates the window when shown.
    DialogWidget(CWnd& owner, bool foreground, QWidget* parent);

    // The template's style word, for the frame hints given to the window manager on show.
    void SetFrameStyle(unsigned int style) { frameStyle_ = style; }

    // Ends the modal loop with `result`: the one way the window closes.
    void End(int result);
    // A request to cancel from the toolkit becomes IDCANCEL; the dialog decides.
    void reject() override;

protected:
    // Escape sends IDCANCEL, Enter sends IDOK; other keys go to the toolkit.
    void keyPressEvent(QKeyEvent* event) override;
    // The close request of the window manager sends IDCANCEL and never closes by itself.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SendCommand(int id);

    CWnd& owner_;
    bool foreground_;
    bool ending_ = false;
    unsigned int frameStyle_ = 0;
};

}  // namespace gn::detail

#endif  // GNDECODER_SRC_UI_DIALOG_DIALOGWIDGET_H_
