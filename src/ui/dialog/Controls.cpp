/*
 * Wraps Qt buttons and list boxes as control windows. User actions travel outwards as WM_COMMAND
 * to the dialog, sent synchronously, and list messages travel inwards through WindowProc to the
 * private helpers. Qt's parent widget owns the widgets; the wrappers only point to them.
 */
#include "ui/dialog/Controls.h"

#include <QListWidget>
#include <QPushButton>

namespace gn::detail {

namespace {

void SendNotification(CWnd& dialog, int id, int code, CWnd* control) {
    // The id goes into the low word and the code into the high word: IDOK (1) with BN_CLICKED (0)
    // gives 1.
    dialog.SendMessage(WM_COMMAND,
                       MAKEWPARAM(static_cast<unsigned int>(id), static_cast<unsigned int>(code)),
                       reinterpret_cast<LPARAM>(control));
}

}  // namespace

ButtonWnd::ButtonWnd(QPushButton* button, int id, CWnd& dialog) {
    Attach(button);
    // The button as context object ends the connection with the button. The lambda holds this
    // wrapper and the dialog, so both must live as long as the button can be clicked.
    QObject::connect(button, &QPushButton::clicked, button,
                     [this, id, &dialog] { SendNotification(dialog, id, BN_CLICKED, this); });
}

ListBoxWnd::ListBoxWnd(QListWidget* list, int id, unsigned int style, CWnd& dialog) : list_(list) {
    Attach(list);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSortingEnabled(false);
    if ((style & WindowStyle::kListNotify) != 0) {
        QObject::connect(list, &QListWidget::itemDoubleClicked, list,
                         [this, id, &dialog] { SendNotification(dialog, id, LBN_DBLCLK, this); });
    }
}

CString ListBoxWnd::SelectedText() const {
    const int index = CurrentSelection();
    return index == LB_ERR ? CString() : list_->item(index)->text().toStdString();
}

void ListBoxWnd::SelectPrefix(const CString& prefix) {
    const QString wanted = QString::fromStdString(prefix);
    for (int index = 0; index < list_->count(); ++index) {
        // With entries "GPS" and "Galileo", the prefix "ga" selects row 1.
        if (list_->item(index)->text().startsWith(wanted, Qt::CaseInsensitive)) {
            SetCurrentSelection(static_cast<WPARAM>(index));
            return;
        }
    }
    SetCurrentSelection(static_cast<WPARAM>(LB_ERR));
}

LRESULT ListBoxWnd::WindowProc(unsigned int message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case LB_ADDSTRING:
            // The message carries the text's address.
            return AddString(
                reinterpret_cast<const char*>(lParam));  // NOLINT(performance-no-int-to-ptr)
        case LB_SETCURSEL:
            return SetCurrentSelection(wParam);
        case LB_GETCURSEL:
            return CurrentSelection();
        default:
            return CWnd::WindowProc(message, wParam, lParam);
    }
}

int ListBoxWnd::AddString(const char* text) {
    // The text is copied into the item, so the caller's buffer is needed only during the call.
    // Null adds an empty entry.
    list_->addItem(text == nullptr ? QString() : QString::fromUtf8(text));
    // Without sorting the new entry is last: the third one added gives row 2.
    return list_->count() - 1;
}

// An index outside the entries (-1 included) clears the selection and gives LB_ERR.
int ListBoxWnd::SetCurrentSelection(WPARAM index) {
    // WPARAM is unsigned; the signed cast turns a passed -1 back into a negative number. With
    // three entries, 2 selects the last and 3 clears.
    const auto wanted = static_cast<std::intptr_t>(index);
    if (wanted < 0 || wanted >= list_->count()) {
        list_->clearSelection();
        list_->setCurrentItem(nullptr);
        return LB_ERR;
    }
    const int row = static_cast<int>(wanted);
    list_->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    return row;
}

int ListBoxWnd::CurrentSelection() const {
    // Reads the selection, not the current item, as Qt tracks the two separately.
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? LB_ERR : list_->row(selected.front());
}

}  // namespace gn::detail
