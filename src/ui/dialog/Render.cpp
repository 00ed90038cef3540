/*
 * Builds the Qt window and controls a dialog template describes, without showing them. Template
 * coordinates are dialog units, so the font is settled first, its base units measured, and sizes
 * and positions scaled by them. Each item becomes a widget owned by the window plus a wrapper
 * returned to the caller, in template order, which is also the tab order.
 */
#include "ui/dialog/Render.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include "ui/dialog/Controls.h"
#include "ui/dialog/FrameHints.h"

namespace gn::detail {

namespace {

// Asks for all the given bits, so a style with only the border bit of a caption does not pass as a
// caption.
bool Has(unsigned int style, unsigned int bits) {
    return (style & bits) == bits;
}

// The font's base units in pixels: the average width of the Latin letters and the height.
struct BaseUnits {
    int x;
    int y;
};

BaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing the 52 letters' width by 26 gives twice the average; adding 1 and halving rounds
    // it. A width of 338 gives 13, then 14 / 2 = 7.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

// units * base / divisor, rounded to the nearest pixel.
int ToPixels(int units, int base, int divisor) {
    return (units * base + divisor / 2) / divisor;
}

// Horizontal units are quarters of the base width, vertical ones eighths of the base height. With
// base 7 by 13, an item at 11, 12 sized 198 by 151 lands at 19, 20 sized 347 by 245.
QRect ToPixels(const DialogItemTemplate& item, BaseUnits base) {
    return {ToPixels(item.x, base.x, 4), ToPixels(item.y, base.y, 8),
            ToPixels(item.width, base.x, 4), ToPixels(item.height, base.y, 8)};
}

Qt::WindowFlags FrameFlags(unsigned int style) {
    // CustomizeWindowHint switches off Qt's default frame buttons, leaving just the hints added
    // below.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (Has(style, WindowStyle::kCaption)) {
        flags |= Qt::WindowTitleHint;
    } else {
        flags |= Qt::FramelessWindowHint;
    }
    if (Has(style, WindowStyle::kSystemMenu)) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    return flags;
}

QFont DialogFont(const DialogTemplate& dialogTemplate) {
    // Both the style bit and a name are needed; otherwise the application's font serves, and the
    // base units follow it.
    if (!Has(dialogTemplate.style, WindowStyle::kSetFont) || dialogTemplate.fontName == nullptr) {
        return QGuiApplication::font();
    }
    QFont font(QString::fromUtf8(dialogTemplate.fontName));
    font.setPointSize(dialogTemplate.fontPoints);
    font.setStyleHint(QFont::SansSerif);  // the substitute when the named font is missing
    return font;
}

std::unique_ptr<CWnd> MakeControl(const DialogItemTemplate& item, QWidget& parent, CWnd& dialog) {
    switch (item.controlClass) {
        case DialogControlClass::PushButton: {
            auto* button = new QPushButton(QString::fromUtf8(item.text), &parent);
            // Keeps QDialog from making the button a default one; Enter is handled by DialogWidget
            // as IDOK.
            button->setAutoDefault(false);
            return std::make_unique<ButtonWnd>(button, item.id, dialog);
        }
        case DialogControlClass::ListBox: {
            auto* list = new QListWidget(&parent);
            list->setVerticalScrollBarPolicy(Has(item.style, WindowStyle::kVerticalScroll)
                                                 ? Qt::ScrollBarAsNeeded
                                                 : Qt::ScrollBarAlwaysOff);
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            if (!Has(item.style, WindowStyle::kBorder)) {
                list->setFrameShape(QFrame::NoFrame);
            }
            return std::make_unique<ListBoxWnd>(list, item.id, item.style, dialog);
        }
    }
    return nullptr;
}

void Centre(QWidget& window, const QWidget* parent) {
    // Centres on the parent's screen, not over the parent itself.
    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // A 385 by 309 window around centre 960, 540 goes to 768, 386.
    window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
}

}  // namespace

RenderedDialog RenderDialog(const DialogTemplate& dialogTemplate, CWnd& dialog, QWidget* parent) {
    RenderedDialog rendered;
    const unsigned int style = dialogTemplate.style;
    rendered.widget =
        std::make_unique<DialogWidget>(dialog, Has(style, WindowStyle::kForeground), parent);
    DialogWidget& window = *rendered.widget;
    // Flags, font and size are set before ApplyFrameHints, whose winId() call creates the native
    // window.
    window.setWindowFlags(FrameFlags(style));
    window.SetFrameStyle(style);
    window.setWindowModality(Qt::ApplicationModal);
    window.setFont(DialogFont(dialogTemplate));
    window.setWindowTitle(QString::fromUtf8(dialogTemplate.caption));

    // List boxes keep their exact height, as kListNoIntegralHeight asks; every dialog has a
    // fixed size.
    const BaseUnits base = BaseUnitsOf(window.font());
    // Must precede Centre, which reads the width and height. With base 7 by 13, 220 by 190 units
    // become 385 by 309 pixels.
    window.setFixedSize(ToPixels(dialogTemplate.width, base.x, 4),
                        ToPixels(dialogTemplate.height, base.y, 8));

    QWidget* previous = nullptr;
    for (const DialogItemTemplate& item : dialogTemplate.controls) {
        std::unique_ptr<CWnd> control = MakeControl(item, window, dialog);
        QWidget* widget = control->GetSafeWidget();
        widget->setGeometry(ToPixels(item, base));
        widget->setFocusPolicy(Has(item.style, WindowStyle::kTabStop) ? Qt::StrongFocus
                                                                      : Qt::ClickFocus);
        // An explicitly hidden child stays hidden when the dialog is shown, yet can still be found
        // by its id.
        widget->setHidden(!Has(item.style, WindowStyle::kVisible));
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, widget);
        }
        previous = widget;
        // Both bits are required, so a hidden tab stop never receives the initial focus.
        if (rendered.firstTabStop == nullptr &&
            Has(item.style, WindowStyle::kTabStop | WindowStyle::kVisible)) {
            rendered.firstTabStop = widget;
        }
        rendered.controls.push_back({item.id, std::move(control)});
    }

    if (Has(style, WindowStyle::kCentre)) {
        Centre(window, parent);
    }
    // The window manager reads the frame hints when the window is mapped: give them now.
    ApplyFrameHints(window, style);
    return rendered;
}

}  // namespace gn::detail
