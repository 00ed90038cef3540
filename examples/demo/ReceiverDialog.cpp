#include "ReceiverDialog.h"

#include <iterator>

#include "SimulatedReceiver.h"

namespace gn::demo {

ReceiverDialog::ReceiverDialog(int current) : CSelectDecoderType(CString("gndecoder-demo")) {
    for (std::size_t i = 0; i < std::size(kReceiverProfiles); ++i) {
        Add(CString(kReceiverProfiles[i].name), kReceiverProfiles[i].id);
        if (kReceiverProfiles[i].id == current) {
            initialIndex_ = static_cast<int>(i);
        }
    }
}

int ReceiverDialog::OnInitDialog() {
    const int result = CSelectDecoderType::OnInitDialog();
    if (CWnd* list = GetDlgItem(kListId)) {
        list->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(initialIndex_));
    }
    return result;
}

}  // namespace gn::demo
