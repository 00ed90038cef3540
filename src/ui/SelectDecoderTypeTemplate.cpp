// The dialog template of the receiver type selection dialog, resource 12502. Positions and
// sizes in dialog units.

#include "GnDecoder/ui/CDialog.h"
#include "GnDecoder/ui/SelectDecoderType.h"
#include "ui/UiResources.h"

namespace {

using gn::DialogControlClass;
using gn::WindowStyle;

constexpr unsigned int kDialogStyle = 0x90C00AC0U;
constexpr unsigned int kListStyle = 0x50A10101U;
constexpr unsigned int kOkStyle = 0x50010000U;
constexpr unsigned int kCancelStyle = 0x40010000U;

// Popup, visible, caption bar without a system menu (so without a close box), centred, brought
// to the foreground, modal frame, own font.
static_assert(kDialogStyle == (WindowStyle::kPopup | WindowStyle::kVisible | WindowStyle::kCaption |
                               WindowStyle::kCentre | WindowStyle::kForeground |
                               WindowStyle::kModalFrame | WindowStyle::kSetFont));
// Child, visible, border, vertical scroll bar, tab stop, notifies its parent, no integral
// height; single selection, not sorted.
static_assert(kListStyle == (WindowStyle::kChild | WindowStyle::kVisible | WindowStyle::kBorder |
                             WindowStyle::kVerticalScroll | WindowStyle::kTabStop |
                             WindowStyle::kListNotify | WindowStyle::kListNoIntegralHeight));
static_assert(kOkStyle == (WindowStyle::kChild | WindowStyle::kVisible | WindowStyle::kTabStop));
// Not visible.
static_assert(kCancelStyle == (WindowStyle::kChild | WindowStyle::kTabStop));

constexpr gn::DialogItemTemplate kControls[] = {
    {DialogControlClass::ListBox, CSelectDecoderType::kListId, 11, 12, 198, 151, nullptr,
     kListStyle},
    {DialogControlClass::PushButton, IDOK, 158, 170, 52, 15, "Ok", kOkStyle},
    {DialogControlClass::PushButton, IDCANCEL, 16, 182, 15, 6, "Button1", kCancelStyle},
};

constexpr gn::DialogTemplate kSelectDecoderType{
    .width = 220,
    .height = 190,
    .style = kDialogStyle,
    .caption = "Select receiver type",
    .fontName = "MS Sans Serif",
    .fontPoints = 8,
    .controls = kControls,
};

constexpr AFX_RESOURCE kResources[] = {
    {AfxResourceType::Dialog, CSelectDecoderType::kTemplateId, &kSelectDecoderType},
};

}  // namespace

std::span<const AFX_RESOURCE> gn::detail::UiResources() {
    return kResources;
}
