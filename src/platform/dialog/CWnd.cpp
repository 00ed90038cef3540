#include "GnDecoder/platform/CDialog.h"

#include <QMetaObject>
#include <QWidget>

CWnd::CWnd() = default;

CWnd::~CWnd() = default;

LRESULT CWnd::SendMessage(unsigned int message, WPARAM wParam, LPARAM lParam) {
    if (widget_ == nullptr) {
        return 0;
    }
    return WindowProc(message, wParam, lParam);
}

bool CWnd::PostMessage(unsigned int message, WPARAM wParam, LPARAM lParam) {
    if (widget_ == nullptr) {
        return false;
    }
    // Queued on the widget: the toolkit drops the call if the widget goes first.
    return QMetaObject::invokeMethod(
        widget_, [this, message, wParam, lParam] { SendMessage(message, wParam, lParam); },
        Qt::QueuedConnection);
}

void CWnd::SetWindowText(const CString& text) {
    if (widget_ != nullptr) {
        widget_->setWindowTitle(QString::fromStdString(text));
    }
}

CWnd* CWnd::GetDlgItem(int id) const {
    for (const Control& control : controls_) {
        if (control.id == id) {
            return control.window.get();
        }
    }
    return nullptr;
}

LRESULT CWnd::WindowProc(unsigned int message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        return OnCommand(wParam, lParam) ? 1 : 0;
    }
    return 0;
}

bool CWnd::OnCommand(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    return false;
}

void CWnd::AddControl(std::unique_ptr<CWnd> control, int id) {
    controls_.push_back({id, std::move(control)});
}

void CWnd::DestroyControls() {
    controls_.clear();
}
