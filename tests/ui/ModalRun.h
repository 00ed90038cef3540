// Drives a dialog through a running DoModal: an action runs inside the modal loop, then the
// dialog is confirmed with its Ok button if the action left it open, so a test never hangs.

#ifndef GNDECODER_TESTS_UI_MODALRUN_H_
#define GNDECODER_TESTS_UI_MODALRUN_H_

#include <functional>

#include "GnDecoder/ui/CDialog.h"

class QListWidget;
class QPushButton;
class QWidget;

namespace gn::test {

struct ModalRun {
    int result = 0;             // what DoModal returned
    bool openAfterAct = false;  // whether the dialog was still shown after the action
    bool forcedEnd = false;     // whether even the Ok button left it open
};

// Runs `dialog.DoModal()`; `act` gets the dialog's window once the loop runs. Events that the
// action posted are handled before the dialog is checked.
ModalRun RunModal(CDialog& dialog, const std::function<void(QWidget&)>& act);

// The window's list box and its push button with that text; null when missing.
QListWidget* ListOf(QWidget& window);
QPushButton* ButtonOf(QWidget& window, const char* text);

// The entry texts of the list, in order.
std::vector<CString> Entries(QListWidget& list);

// Double-clicks the entry at `row`.
void DoubleClick(QListWidget& list, int row);

}  // namespace gn::test

#endif  // GNDECODER_TESTS_UI_MODALRUN_H_
