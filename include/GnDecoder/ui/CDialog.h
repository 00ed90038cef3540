// The dialog layer of the dialog library: windows, modal dialogs built from a dialog template,
// window messages and dialog data exchange, drawn by Qt 6 Widgets.
//
// A module describes a dialog as a DialogTemplate (positions and sizes in dialog units, style
// words, control ids, font, texts) and carries it as a resource (ExtensionModule.h). A dialog
// class derives from CDialog, names the template's number and overrides OnInitDialog, OnOK,
// OnCancel, DoDataExchange and OnCommand as it needs. DoModal finds the template through the
// module chain, renders it into widgets, runs a modal event loop and returns the end code.
// Controls are reached with GetDlgItem and driven by messages (SendMessage, PostMessage);
// a control reports clicks and double clicks to its dialog as WM_COMMAND.
//
// Example:
//   class AskDialog : public CDialog {
//   public:
//       AskDialog() : CDialog(4711) {}
//       int OnInitDialog() override {
//           CDialog::OnInitDialog();
//           SetWindowText("Question");
//           return 1;
//       }
//   };
//   AskDialog dialog;
//   if (dialog.DoModal() == IDOK) { ... }
//
// Thread-safety: the toolkit's rule holds; use windows only on the thread that runs the
// application object (QApplication), and only while it exists.

#ifndef GNDECODER_UI_CDIALOG_H_
#define GNDECODER_UI_CDIALOG_H_

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "GnDecoder/Export.h"
#include "GnDecoder/platform/CString.h"

class QObject;
class QWidget;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// The messages, notification codes and command ids that the dialog layer understands. They keep
// the platform's names and numbers.
enum : unsigned int {
    WM_COMMAND = 0x0111,    // wParam: MAKEWPARAM(id, notification code); lParam: the control
    LB_ADDSTRING = 0x0180,  // lParam: zero-terminated UTF-8 text; returns the new index
    LB_SETCURSEL =
        0x0186,  // wParam: index, or -1 to clear; returns LB_ERR when nothing is selected
    LB_GETCURSEL = 0x0188,  // returns the selected index or LB_ERR
};

enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    LB_ERR = -1,
    BN_CLICKED = 0,
    LBN_DBLCLK = 2,
};

constexpr WPARAM MAKEWPARAM(unsigned int low, unsigned int high) {
    return static_cast<WPARAM>((low & 0xFFFFU) | ((high & 0xFFFFU) << 16U));
}
constexpr unsigned int LOWORD(WPARAM value) {
    return static_cast<unsigned int>(value & 0xFFFFU);
}
constexpr unsigned int HIWORD(WPARAM value) {
    return static_cast<unsigned int>((value >> 16U) & 0xFFFFU);
}

namespace gn {

// Style bits of dialog templates. kPopup, kChild and kListNoIntegralHeight only describe what
// every rendered window is anyway (dialogs are top-level, controls are children, list boxes keep
// their exact height); the renderer reads the others and ignores bits it does not know.
struct WindowStyle {
    static constexpr unsigned int kPopup = 0x80000000U;
    static constexpr unsigned int kChild = 0x40000000U;
    static constexpr unsigned int kVisible = 0x10000000U;
    static constexpr unsigned int kCaption = 0x00C00000U;
    static constexpr unsigned int kBorder = 0x00800000U;
    static constexpr unsigned int kSystemMenu =
        0x00080000U;  // with it, the caption has a close box
    static constexpr unsigned int kVerticalScroll = 0x00200000U;
    static constexpr unsigned int kTabStop = 0x00010000U;
    // Dialog styles.
    static constexpr unsigned int kCentre = 0x0800U;      // centred on the screen
    static constexpr unsigned int kForeground = 0x0200U;  // raised and activated when shown
    static constexpr unsigned int kModalFrame = 0x0080U;  // a fixed-size dialog frame
    static constexpr unsigned int kSetFont = 0x0040U;     // the template names the font
    // List-box styles.
    static constexpr unsigned int kListNotify = 0x0001U;  // tells the dialog of double clicks
    static constexpr unsigned int kListSort = 0x0002U;
    static constexpr unsigned int kListNoIntegralHeight = 0x0100U;
};

enum class DialogControlClass { PushButton, ListBox };

// One control of a dialog template. Positions and sizes in dialog units: a horizontal unit is a
// quarter of the font's average character width, a vertical unit an eighth of its height.
struct DialogItemTemplate {
    DialogControlClass controlClass;
    int id;
    int x;
    int y;
    int width;
    int height;
    const char* text;  // UTF-8; null for none
    unsigned int style;
};

// A dialog template: the dialog's client size in dialog units, its style word, the caption, the
// font and the controls in tab order. AFX_RESOURCE::data of a dialog resource points to one.
struct DialogTemplate {
    int width;
    int height;
    unsigned int style;
    const char* caption;  // UTF-8
    const char* fontName;
    int fontPoints;
    std::span<const DialogItemTemplate> controls;
};

}  // namespace gn

// A window: the dialog itself or one of its controls. Without a window (before DoModal has
// built it, after it has ended) every operation does nothing and returns its neutral value.
class GNDECODER_EXPORT CWnd {
public:
    CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    virtual ~CWnd();

    // Handles the message at once and returns the handler's result; 0 without a window.
    LRESULT SendMessage(unsigned int message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Queues the message for the window's event loop, which handles it as SendMessage would.
    // A message still queued when the window goes is dropped. False without a window.
    bool PostMessage(unsigned int message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Sets the caption of the window.
    void SetWindowText(const CString& text);
    // The control with that id, owned by this window; null when there is none.
    CWnd* GetDlgItem(int id) const;

    // The toolkit's widget of this window, or null; for hosts that embed or inspect it.
    QWidget* GetSafeWidget() const { return widget_; }

protected:
    // Dispatches a message: WM_COMMAND goes to OnCommand; other messages give 0.
    virtual LRESULT WindowProc(unsigned int message, WPARAM wParam, LPARAM lParam);
    // A command from a control or a posted command. Returns whether it was handled.
    virtual bool OnCommand(WPARAM wParam, LPARAM lParam);

    // Makes `widget` (or none) this window's widget.
    void Attach(QWidget* widget);
    void AddControl(std::unique_ptr<CWnd> control, int id);
    void DestroyControls();

private:
    struct Control {
        int id;
        std::unique_ptr<CWnd> window;
    };

    QWidget* widget_ = nullptr;
    QObject* messageQueue_ = nullptr;  // a child of the widget that delivers posted messages
    std::vector<Control> controls_;
};

// The direction and dialog of one data exchange, handed to DoDataExchange.
class GNDECODER_EXPORT CDataExchange {
public:
    CDataExchange(CWnd* dialog, bool saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    bool m_bSaveAndValidate;  // true: from the controls into the members
    CWnd* m_pDlgWnd;
};

// Exchanges the text of list box `id`'s selection. Into the member: the selected entry's text,
// or an empty text when nothing is selected. Into the control: selects the first entry whose
// text begins with `value`, ignoring case, and clears the selection when none does.
GNDECODER_EXPORT void DDX_LBString(CDataExchange* pDX, int id, CString& value);

// A modal dialog built from a dialog template resource.
class GNDECODER_EXPORT CDialog : public CWnd {
public:
    // The template is looked up by `templateId` when DoModal runs. `parent` may be null.
    explicit CDialog(unsigned int templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Builds the window from the template, calls OnInitDialog, shows the dialog and runs a modal
    // event loop until EndDialog. Returns the end code, or -1 when the template is not found,
    // no QApplication exists or the dialog is already shown. The window is destroyed before it
    // returns.
    virtual int DoModal();
    // Ends the running modal loop with `result`; DoModal returns it.
    void EndDialog(int result);
    // Runs the data exchange into the controls and returns 1. A nonzero result makes the dialog
    // give the focus to its first control.
    virtual int OnInitDialog();
    // Runs DoDataExchange in the given direction. Returns false without a window.
    bool UpdateData(bool saveAndValidate = true);

protected:
    // Saves the controls' data and ends the dialog with IDOK.
    virtual void OnOK();
    // Ends the dialog with IDCANCEL.
    virtual void OnCancel();
    // Exchanges data between members and controls; the base exchanges nothing.
    virtual void DoDataExchange(CDataExchange* pDX);
    // IDOK goes to OnOK and IDCANCEL to OnCancel (button clicks and posted commands).
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    unsigned int templateId_;
    CWnd* parent_;
    bool running_ = false;
    bool ended_ = false;
    int result_ = -1;
};

#endif  // GNDECODER_UI_CDIALOG_H_
