/*
 * Tests the receiver type dialog from the user's side: entries are added first, the dialog is
 * shown through RunModal, and the chosen id and text are read after it closes. An action may end
 * the dialog itself or just change the selection and leave the confirming to RunModal's click on
 * "Ok"; openAfterAct tells the two apart. One dialog object is shown repeatedly in several tests,
 * which relies on its entries outliving a showing and the selection starting afresh. The last test
 * compares the registered template field by field.
 */
#include "GnDecoder/ui/SelectDecoderType.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "GnDecoder/GnDecoderUi.h"
#include "ModalRun.h"

namespace {

using gn::test::ButtonOf;
using gn::test::DoubleClick;
using gn::test::Entries;
using gn::test::ListOf;
using gn::test::RunModal;

// A dialog with the entries "First" (id 5) and "Second" (id 9).
class TwoEntries : public testing::Test {
protected:
    // The entries are added once, before any showing, and serve every later showing of the same
    // object.
    TwoEntries() {
        dialog.Add("First", 5);
        dialog.Add("Second", 9);
    }

    CSelectDecoderType dialog{"COM3"};
};

// QTest delivers the key straight to the widget it is given, so the key goes to the focused one,
// as real input would. An arrow key sent to the window would not move the list's selection.
void PressKey(QWidget& window, Qt::Key key) {
    QWidget* focus = window.focusWidget() != nullptr ? window.focusWidget() : &window;
    QTest::keyClick(focus, key);
}

TEST_F(TwoEntries, ConfirmingAtOnceGivesTheFirstEntry) {
    // Nothing is selected by hand here, so the result depends on the dialog selecting its first
    // row when it opens.
    const gn::test::ModalRun run =
        RunModal(dialog, [](QWidget& window) { ButtonOf(window, "Ok")->click(); });
    EXPECT_EQ(run.result, IDOK);
    EXPECT_FALSE(run.openAfterAct);
    EXPECT_EQ(dialog.GetSelected(), 5);
    EXPECT_EQ(dialog.SelectionText(), "First");
}

TEST_F(TwoEntries, EachWayOfConfirmingEndsWithTheSelectedEntry) {
    struct Case {
        const char* name;
        std::function<void(QWidget&)> act;
        int id;
        const char* text;
    };
    // Each case assumes that the first row is selected at the start. Down therefore moves from row
    // 0 to row 1, which gives id 9, even though the same dialog was already confirmed by the cases
    // before it.
    const std::vector<Case> cases = {
        {"Ok button", [](QWidget& window) { ButtonOf(window, "Ok")->click(); }, 5, "First"},
        {"Enter key", [](QWidget& window) { PressKey(window, Qt::Key_Return); }, 5, "First"},
        {"keypad Enter key", [](QWidget& window) { PressKey(window, Qt::Key_Enter); }, 5, "First"},
        {"Down then Enter",
         [](QWidget& window) {
             PressKey(window, Qt::Key_Down);
             PressKey(window, Qt::Key_Return);
         },
         9, "Second"},
        {"double click on the second entry",
         [](QWidget& window) { DoubleClick(*ListOf(window), 1); }, 9, "Second"},
        {"double click on the first entry",
         [](QWidget& window) { DoubleClick(*ListOf(window), 0); }, 5, "First"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gn::test::ModalRun run = RunModal(dialog, c.act);
        EXPECT_FALSE(run.openAfterAct);
        EXPECT_EQ(run.result, IDOK);
        EXPECT_EQ(dialog.GetSelected(), c.id);
        EXPECT_EQ(dialog.SelectionText(), c.text);
    }
}

TEST_F(TwoEntries, NothingCancelsTheDialog) {
    struct Case {
        const char* name;
        std::function<void(QWidget&)> act;
    };
    // The "Button1" case works although the button is hidden, because click() in Qt needs an
    // enabled button and not a visible one. The last case calls reject() directly, bypassing keys
    // and buttons.
    const std::vector<Case> cases = {
        {"Escape key", [](QWidget& window) { PressKey(window, Qt::Key_Escape); }},
        {"hidden Cancel button", [](QWidget& window) { ButtonOf(window, "Button1")->click(); }},
        {"close request", [](QWidget& window) { window.close(); }},
        {"reject", [](QWidget& window) { qobject_cast<QDialog*>(&window)->reject(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gn::test::ModalRun run = RunModal(dialog, c.act);
        // The action must leave the dialog open. RunModal then clicks "Ok", and forcedEnd staying
        // false shows that the button still worked and -99 was not needed.
        EXPECT_TRUE(run.openAfterAct);
        EXPECT_FALSE(run.forcedEnd);
        EXPECT_EQ(run.result, IDOK);  // confirmed afterwards with the Ok button
        EXPECT_EQ(dialog.GetSelected(), 5);
    }
}

TEST(CSelectDecoderType, EntriesKeepTheOrderAdded) {
    // The names and ids are added out of order on purpose: sorting either way would put "Mid" at
    // row 1, where the test expects "Alpha" with id 10.
    CSelectDecoderType dialog;
    dialog.Add("Zeta", 30);
    dialog.Add("Alpha", 10);
    dialog.Add("Mid", 20);
    std::vector<CString> shown;
    RunModal(dialog, [&](QWidget& window) {
        QListWidget* list = ListOf(window);
        shown = Entries(*list);
        list->setCurrentRow(1);
    });
    EXPECT_EQ(shown, (std::vector<CString>{"Zeta", "Alpha", "Mid"}));
    EXPECT_EQ(dialog.GetSelected(), 10);
    EXPECT_EQ(dialog.SelectionText(), "Alpha");
}

TEST(CSelectDecoderType, CaptionNamesTheTitle) {
    struct Case {
        const char* title;  // null: the default title
        const char* caption;
    };
    // The title must appear in the caption character for character, so a percent sign is not taken
    // as a format directive and inner quotes are not escaped.
    const Case cases[] = {
        {"COM3", "Select receiver type for \"COM3\""},
        {nullptr, "Select receiver type for \"\""},
        {"", "Select receiver type for \"\""},
        {"100% \"raw\"", "Select receiver type for \"100% \"raw\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        CSelectDecoderType dialog =
            c.title == nullptr ? CSelectDecoderType() : CSelectDecoderType(c.title);
        QString caption;
        RunModal(dialog, [&](QWidget& window) { caption = window.windowTitle(); });
        EXPECT_EQ(caption.toStdString(), c.caption);
    }
}

TEST(CSelectDecoderType, ConfirmingAnEmptyListSelectsNothing) {
    CSelectDecoderType dialog("empty");
    // "Ok" must close the dialog even with no row to choose. The result is still IDOK, so a caller
    // has to check GetSelected for -1 to learn that nothing was chosen.
    const gn::test::ModalRun run = RunModal(dialog, [](QWidget& window) {
        EXPECT_TRUE(ListOf(window)->selectedItems().isEmpty());
        ButtonOf(window, "Ok")->click();
    });
    EXPECT_EQ(run.result, IDOK);
    EXPECT_FALSE(run.openAfterAct);
    EXPECT_EQ(dialog.GetSelected(), -1);
    EXPECT_EQ(dialog.SelectionText(), "");
}

TEST(CSelectDecoderType, NothingIsSelectedBeforeAnyConfirmation) {
    // Adding an entry does not select it; the id stays at -1 until a showing has been confirmed.
    CSelectDecoderType dialog;
    dialog.Add("First", 5);
    EXPECT_EQ(dialog.GetSelected(), -1);
    EXPECT_EQ(dialog.SelectionText(), "");
}

TEST_F(TwoEntries, SecondShowingStartsAgainAtTheFirstEntry) {
    // Leaves the second entry as the stored choice, so the next showing would reveal a selection
    // carried over or entries added twice.
    RunModal(dialog, [](QWidget& window) { DoubleClick(*ListOf(window), 1); });
    ASSERT_EQ(dialog.GetSelected(), 9);

    std::vector<CString> shown;
    // Differs from the -1 that row() returns for a missing item, so an action that did not run can
    // be told from an empty selection.
    int selectedRow = -2;
    const gn::test::ModalRun run = RunModal(dialog, [&](QWidget& window) {
        QListWidget* list = ListOf(window);
        shown = Entries(*list);
        selectedRow = list->row(list->selectedItems().value(0));
    });
    EXPECT_EQ(run.result, IDOK);
    EXPECT_EQ(shown, (std::vector<CString>{"First", "Second"}));
    EXPECT_EQ(selectedRow, 0);
    EXPECT_EQ(dialog.GetSelected(), 5);
    EXPECT_EQ(dialog.SelectionText(), "First");
}

TEST_F(TwoEntries, OpensWithTheListFocusedAndTheCancelButtonHidden) {
    RunModal(dialog, [](QWidget& window) {
        EXPECT_EQ(window.focusWidget(), ListOf(window));
        EXPECT_TRUE(ButtonOf(window, "Ok")->isVisible());
        EXPECT_FALSE(ButtonOf(window, "Button1")->isVisible());
        EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowTitleHint));
        EXPECT_EQ(ListOf(window)->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_TRUE(window.isModal());
    });
}

// The template travels with the module: found by its number once the library has loaded.
TEST(CSelectDecoderType, TemplateIsFoundAfterTheModuleLoaded) {
    const AFX_RESOURCE* resource =
        AfxFindResource(AfxResourceType::Dialog, CSelectDecoderType::kTemplateId);
    // Stops the test here when the lookup fails, since the lines below dereference the resource.
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->id, 12502U);
    // The resource holds an untyped pointer; the Dialog type used in the lookup is what makes this
    // cast to DialogTemplate valid.
    const auto& dialogTemplate = *static_cast<const gn::DialogTemplate*>(resource->data);
    EXPECT_EQ(dialogTemplate.width, 220);
    EXPECT_EQ(dialogTemplate.height, 190);
    EXPECT_EQ(dialogTemplate.style, 0x90C00AC0U);
    EXPECT_STREQ(dialogTemplate.caption, "Select receiver type");
    EXPECT_STREQ(dialogTemplate.fontName, "MS Sans Serif");
    EXPECT_EQ(dialogTemplate.fontPoints, 8);

    struct Control {
        gn::DialogControlClass controlClass;
        int id, x, y, width, height;
        std::string text;
        unsigned int style;
    };
    // Compared by position, so the order of the controls in the template is part of what is fixed
    // here.
    const Control expected[] = {
        {gn::DialogControlClass::ListBox, 12503, 11, 12, 198, 151, "", 0x50A10101U},
        {gn::DialogControlClass::PushButton, 1, 158, 170, 52, 15, "Ok", 0x50010000U},
        {gn::DialogControlClass::PushButton, 2, 16, 182, 15, 6, "Button1", 0x40010000U},
    };
    // An assertion and not an expectation, because the loop indexes the template's controls by the
    // expected count.
    ASSERT_EQ(dialogTemplate.controls.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const gn::DialogItemTemplate& item = dialogTemplate.controls[i];
        EXPECT_EQ(item.controlClass, expected[i].controlClass);
        EXPECT_EQ(item.id, expected[i].id);
        EXPECT_EQ(item.x, expected[i].x);
        EXPECT_EQ(item.y, expected[i].y);
        EXPECT_EQ(item.width, expected[i].width);
        EXPECT_EQ(item.height, expected[i].height);
        // A control without text may hold a null pointer, from which a std::string must not be
        // built, so null counts as empty.
        EXPECT_EQ(item.text == nullptr ? std::string() : std::string(item.text), expected[i].text);
        EXPECT_EQ(item.style, expected[i].style);
    }
}

}  // namespace
