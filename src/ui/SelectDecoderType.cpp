/*
 * Shows a modal list of receiver types and hands back the id of the chosen one. Entries come in
 * through Add before the dialog runs; GetSelected answers once OK has stored the row. Names and
 * ids are parallel vectors, so a list row indexes both.
 */
#include "GnDecoder/ui/SelectDecoderType.h"

#include <cstddef>
#include <utility>

namespace {

// The caption "Select receiver type for \"%s\"" with the title in place of the placeholder.
CString Caption(const CString& title) {
    return "Select receiver type for \"" + title + "\"";
}

}  // namespace

CSelectDecoderType::CSelectDecoderType(CString title, CWnd* parent)
    : CDialog(kTemplateId, parent), title_(std::move(title)) {}

CSelectDecoderType::~CSelectDecoderType() = default;

void CSelectDecoderType::Add(CString name, int id) {
    names_.push_back(std::move(name));
    ids_.push_back(id);
}

int CSelectDecoderType::GetSelected() const {
    if (selectedIndex_ < 0 || static_cast<std::size_t>(selectedIndex_) >= ids_.size()) {
        return -1;
    }
    return ids_[static_cast<std::size_t>(selectedIndex_)];
}

int CSelectDecoderType::OnInitDialog() {
    // The base call exchanges data while the list is still empty, so the first row is selected
    // after filling.
    CDialog::OnInitDialog();
    if (CWnd* list = GetDlgItem(kListId); list != nullptr) {
        for (const CString& name : names_) {
            list->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        }
        list->SendMessage(LB_SETCURSEL, 0, 0);
    }
    SetWindowText(Caption(title_));
    return 1;
}

void CSelectDecoderType::OnOK() {
    CWnd* list = GetDlgItem(kListId);
    // The row is read now because DoModal destroys the controls before it returns.
    selectedIndex_ = list != nullptr ? static_cast<int>(list->SendMessage(LB_GETCURSEL)) : LB_ERR;
    CDialog::OnOK();
}

// Keeps the dialog open on Escape and close requests; only OnOK ends it.
void CSelectDecoderType::OnCancel() {}

void CSelectDecoderType::OnDblclkList() {
    // Posted, so OnOK runs after the list's double-click handler has returned.
    PostMessage(WM_COMMAND, IDOK, 0);
}

void CSelectDecoderType::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_LBString(pDX, kListId, selectionText_);
}

bool CSelectDecoderType::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == static_cast<unsigned int>(kListId) && HIWORD(wParam) == LBN_DBLCLK) {
        OnDblclkList();
        return true;
    }
    return CDialog::OnCommand(wParam, lParam);
}
