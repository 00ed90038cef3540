/*
 * Gives toolkit widgets a message interface in the platform's style. SendMessage calls WindowProc
 * at once, while PostMessage queues an event that a helper object later turns into the same call.
 * Attach ties both to one widget, and without a widget messages go nowhere.
 */
#include "GnDecoder/ui/CDialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {

// A message waiting in the event loop for its window.
class MessageEvent : public QEvent {
public:
    MessageEvent(unsigned int message, WPARAM wParam, LPARAM lParam)
        : QEvent(Type()), message(message), wParam(wParam), lParam(lParam) {}

    static QEvent::Type Type() {
        // Registered once on first use, so every event carries the same type number.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    unsigned int message;
    WPARAM wParam;
    LPARAM lParam;
};

// Delivers posted messages to its window. A child of the window's widget: messages still
// queued when the widget goes are dropped with it.
class MessageQueue : public QObject {
public:
    // The owner is held by reference and must outlive the widget, which deletes this object.
    MessageQueue(CWnd& owner, QWidget* widget) : QObject(widget), owner_(owner) {}

protected:
    void customEvent(QEvent* event) override {
        if (event->type() == MessageEvent::Type()) {
            const auto* posted = static_cast<MessageEvent*>(event);
            owner_.SendMessage(posted->message, posted->wParam, posted->lParam);
        }
    }

private:
    CWnd& owner_;
};

}  // namespace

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
    // The event loop takes ownership of the event. A pointer carried in lParam must stay valid
    // until delivery.
    QCoreApplication::postEvent(messageQueue_, new MessageEvent(message, wParam, lParam));
    return true;
}

void CWnd::SetWindowText(const CString& text) {
    if (widget_ != nullptr) {
        widget_->setWindowTitle(QString::fromStdString(text));
    }
}

CWnd* CWnd::GetDlgItem(int id) const {
    for (const Control& control : controls_) {
        if (control.id == id) {
            // The window keeps ownership; the pointer holds until DestroyControls. With duplicate
            // ids the first added wins.
            return control.window.get();
        }
    }
    return nullptr;
}

void CWnd::Attach(QWidget* widget) {
    widget_ = widget;
    // The former queue is not deleted here: it belongs to the former widget and goes with it.
    messageQueue_ = widget != nullptr ? new MessageQueue(*this, widget) : nullptr;
}

LRESULT CWnd::WindowProc(unsigned int message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        // The result tells the sender whether the command was handled.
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
