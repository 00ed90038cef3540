// The receiver type selection dialog: a modal list from which the user picks the receiver type
// (the decoder) that the host should use.
//
// The host adds one entry per receiver type it knows, a display name with an id of its own
// choosing, shows the dialog with a title naming what the choice is for, and reads back the id
// of the chosen entry. Entry 0 is selected when the dialog opens; the list keeps the order of
// Add. The Ok button, the Enter key and a double click on an entry confirm; nothing cancels
// (Escape, the hidden Cancel button and the window manager's close request leave it open).
//
// Example:
//   CSelectDecoderType dialog("COM3");
//   dialog.Add("Binary receiver", 5);
//   dialog.Add("NMEA receiver", 9);
//   dialog.DoModal();
//   int decoder = dialog.GetSelected();  // 5 or 9
//
// Thread-safety: as every window, only on the thread of the QApplication.

#ifndef GNDECODER_UI_SELECTDECODERTYPE_H_
#define GNDECODER_UI_SELECTDECODERTYPE_H_

#include <vector>

#include "GnDecoder/Export.h"
#include "GnDecoder/platform/CString.h"
#include "GnDecoder/ui/CDialog.h"

class GNDECODER_EXPORT CSelectDecoderType : public CDialog {
public:
    // The number of the dialog template resource of this module.
    static constexpr unsigned int kTemplateId = 12502;
    // The id of the list box in that template.
    static constexpr int kListId = 12503;

    // `title` goes into the caption; `parent` may be null.
    explicit CSelectDecoderType(CString title = CString(), CWnd* parent = nullptr);
    ~CSelectDecoderType() override;

    // Appends an entry. Call before DoModal; entries stay for every later DoModal.
    void Add(CString name, int id);
    // The id of the entry confirmed by the last DoModal; -1 when none was selected or before
    // any confirmation.
    int GetSelected() const;
    // The text of the entry confirmed by the last DoModal; empty when none was selected.
    const CString& SelectionText() const { return selectionText_; }

    // Fills the list, selects entry 0 and sets the caption "Select receiver type for "<title>"".
    int OnInitDialog() override;

protected:
    // Keeps the list's selection, then confirms.
    void OnOK() override;
    // Does nothing: the dialog cannot be cancelled.
    void OnCancel() override;
    // Confirms like the Ok button, by posting IDOK to the dialog.
    void OnDblclkList();
    // Exchanges the selection text with the list box.
    void DoDataExchange(CDataExchange* pDX) override;
    // A double click in the list goes to OnDblclkList; everything else to CDialog.
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CString selectionText_;
    std::vector<CString> names_;
    std::vector<int> ids_;
    int selectedIndex_ = -1;  // index at confirmation; -1 for none
    CString title_;
};

#endif  // GNDECODER_UI_SELECTDECODERTYPE_H_
