/*
 * Routes Escape, Enter and close requests to the owning window as button commands instead of
 * letting QDialog act on them. The owner ends the dialog by calling End, or ignores the command
 * and the window stays open.
 */
#include "ui/dialog/DialogWidget.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QShowEvent>

#include "GnDecoder/ui/CDialog.h"
#include "ui/dialog/FrameHints.h"

namespace gn::detail {

DialogWidget::DialogWidget(CWnd& owner, bool foreground, QWidget* parent)
    : QDialog(parent), owner_(owner), foreground_(foreground) {}

void DialogWidget::End(int result) {
    // Lets closeEvent accept a close raised by done() instead of turning it into another IDCANCEL.
    ending_ = true;
    done(result);
    ending_ = false;
}

void DialogWidget::reject() {
    SendCommand(IDCANCEL);
}

void DialogWidget::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            SendCommand(IDCANCEL);
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            SendCommand(IDOK);
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void DialogWidget::closeEvent(QCloseEvent* event) {
    if (ending_) {
        event->accept();
        return;
    }
    // Refused first, so the window stays if the owner does nothing.
    event->ignore();
    SendCommand(IDCANCEL);
}

void DialogWidget::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Replaces the property RenderDialog already set, with the same values.
    ApplyFrameHints(*this, frameStyle_);
    if (foreground_) {
        raise();
        activateWindow();
    }
}

void DialogWidget::SendCommand(int id) {
    owner_.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<unsigned int>(id), BN_CLICKED), 0);
}

}  // namespace gn::detail
