// The controls that dialog templates describe, as windows over their toolkit widgets. Each
// reports to its dialog as the platform's controls do: WM_COMMAND with its id and a
// notification code.

#ifndef GNDECODER_SRC_UI_DIALOG_CONTROLS_H_
#define GNDECODER_SRC_UI_DIALOG_CONTROLS_H_

#include "GnDecoder/ui/CDialog.h"

class QListWidget;
class QPushButton;

namespace gn::detail {

// A push button: a click sends BN_CLICKED.
class ButtonWnd : public CWnd {
public:
    ButtonWnd(QPushButton* button, int id, CWnd& dialog);
};

// A single-selection list box that keeps its entries in the order added. With kListNotify in
// its style a double click on an entry sends LBN_DBLCLK.
class ListBoxWnd : public CWnd {
public:
    ListBoxWnd(QListWidget* list, int id, unsigned int style, CWnd& dialog);

    // The text of the selected entry, or an empty text when nothing is selected.
    CString SelectedText() const;
    // Selects the first entry whose text begins with `prefix`, ignoring case; clears the
    // selection when none does.
    void SelectPrefix(const CString& prefix);

protected:
    // LB_ADDSTRING, LB_SETCURSEL and LB_GETCURSEL.
    LRESULT WindowProc(unsigned int message, WPARAM wParam, LPARAM lParam) override;

private:
    int AddString(const char* text);
    int SetCurrentSelection(WPARAM index);
    int CurrentSelection() const;

    QListWidget* list_;
};

}  // namespace gn::detail

#endif  // GNDECODER_SRC_UI_DIALOG_CONTROLS_H_
