/*
 * Runs a dialog's modal loop under test control and finds or clicks its widgets. RunModal queues
 * its work before calling DoModal, and the helpers are meant for use inside the action, while the
 * window exists.
 */
#include "ModalRun.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace gn::test {

ModalRun RunModal(CDialog& dialog, const std::function<void(QWidget&)>& act) {
    ModalRun run;
    // A zero timer fires once an event loop runs, which here is the one inside DoModal; calling
    // act directly would find no window.
    QTimer::singleShot(0, [&] {
        QWidget* window = dialog.GetSafeWidget();
        if (window == nullptr) {
            return;
        }
        act(*window);
        QCoreApplication::processEvents();
        run.openAfterAct = window->isVisible();
        if (window->isVisible()) {
            if (QPushButton* ok = ButtonOf(*window, "Ok"); ok != nullptr) {
                ok->click();
            }
        }
        // Last resort when "Ok" is missing or has no effect: -99 ends the loop, and forcedEnd
        // tells it from a normal end.
        if (window->isVisible()) {
            run.forcedEnd = true;
            dialog.EndDialog(-99);
        }
    });
    run.result = dialog.DoModal();
    return run;
}

QListWidget* ListOf(QWidget& window) {
    return window.findChild<QListWidget*>();
}

QPushButton* ButtonOf(QWidget& window, const char* text) {
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->text() == QString::fromUtf8(text)) {
            return button;
        }
    }
    return nullptr;
}

std::vector<CString> Entries(QListWidget& list) {
    std::vector<CString> texts;
    texts.reserve(static_cast<std::size_t>(list.count()));
    for (int row = 0; row < list.count(); ++row) {
        texts.push_back(list.item(row)->text().toStdString());
    }
    return texts;
}

// Qt Test's double click alone is not seen by an entry that has not been pressed before, so a
// click comes first, as in a user's double click.
void DoubleClick(QListWidget& list, int row) {
    // visualItemRect gives viewport coordinates, so the clicks must go to the viewport and not to
    // the list itself.
    const QPoint centre = list.visualItemRect(list.item(row)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

}  // namespace gn::test
