/*
 * Runs a modal dialog from a template found by id. DoModal renders the widgets, hands the controls
 * to the window, lets OnInitDialog fill them, then blocks in the toolkit's loop until EndDialog
 * supplies the result. Commands arrive through OnCommand, which maps IDOK and IDCANCEL to virtual
 * handlers.
 */
#include "GnDecoder/ui/CDialog.h"

#include <QApplication>

#include "GnDecoder/platform/ExtensionModule.h"
#include "ui/dialog/Controls.h"
#include "ui/dialog/Render.h"

namespace {

const gn::DialogTemplate* FindTemplate(unsigned int id) {
    const AFX_RESOURCE* resource = AfxFindResource(AfxResourceType::Dialog, id);
    return resource == nullptr ? nullptr : static_cast<const gn::DialogTemplate*>(resource->data);
}

}  // namespace

CDialog::CDialog(unsigned int templateId, CWnd* parent)
    : templateId_(templateId), parent_(parent) {}

CDialog::~CDialog() = default;

int CDialog::DoModal() {
    const gn::DialogTemplate* dialogTemplate = FindTemplate(templateId_);
    // Gives -1 without a template, while this dialog already has a window, or when no QApplication
    // exists to host widgets.
    if (dialogTemplate == nullptr || GetSafeWidget() != nullptr ||
        qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return -1;
    }
    QWidget* parentWidget = parent_ != nullptr ? parent_->GetSafeWidget() : nullptr;
    gn::detail::RenderedDialog rendered =
        gn::detail::RenderDialog(*dialogTemplate, *this, parentWidget);
    Attach(rendered.widget.get());
    for (gn::detail::RenderedControl& control : rendered.controls) {
        // Controls must be registered before OnInitDialog, which looks them up by id.
        AddControl(std::move(control.window), control.id);
    }

    ended_ = false;
    result_ = -1;
    // A zero return means the override has placed the focus itself.
    if (OnInitDialog() != 0 && rendered.firstTabStop != nullptr) {
        rendered.firstTabStop->setFocus();
    }
    // EndDialog called during OnInitDialog sets ended_, and the loop is then never entered.
    if (!ended_) {
        running_ = true;
        rendered.widget->exec();
        running_ = false;
    }

    // The controls' windows go with the dialog's; queued messages for them are dropped.
    Attach(nullptr);
    rendered.widget.reset();
    DestroyControls();
    return result_;
}

void CDialog::EndDialog(int result) {
    result_ = result;
    ended_ = true;
    // Before the loop starts only the result is recorded; there is nothing to stop yet.
    if (running_) {
        static_cast<gn::detail::DialogWidget*>(GetSafeWidget())->End(result);
    }
}

int CDialog::OnInitDialog() {
    UpdateData(false);
    return 1;
}

bool CDialog::UpdateData(bool saveAndValidate) {
    if (GetSafeWidget() == nullptr) {
        return false;
    }
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return true;
}

void CDialog::OnOK() {
    // Copies control contents into members while the controls still exist.
    UpdateData(true);
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange* /*pDX*/) {}

bool CDialog::OnCommand(WPARAM wParam, LPARAM /*lParam*/) {
    // BN_CLICKED is 0, so a plain IDOK as wParam counts as a click.
    if (HIWORD(wParam) != BN_CLICKED) {
        return false;
    }
    switch (LOWORD(wParam)) {
        case IDOK:
            OnOK();
            return true;
        case IDCANCEL:
            OnCancel();
            return true;
        default:
            return false;
    }
}

void DDX_LBString(CDataExchange* pDX, int id, CString& value) {
    CWnd* control = pDX->m_pDlgWnd != nullptr ? pDX->m_pDlgWnd->GetDlgItem(id) : nullptr;
    auto* list = dynamic_cast<gn::detail::ListBoxWnd*>(control);
    if (list == nullptr) {
        // With no list box under this id, the value stays as it was.
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        value = list->SelectedText();
    } else {
        list->SelectPrefix(value);
    }
}
