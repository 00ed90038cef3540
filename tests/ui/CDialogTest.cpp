/*
 * Checks the dialog class against a small template of its own: lookup, commands, modal running,
 * layout, list messages and data exchange. A global test environment registers the template before
 * the tests run, so a TestDialog finds it by number in DoModal. A test steps in at one of two
 * points: through onInit, before the modal loop starts, or through an action that RunModal runs
 * inside the loop. The dialog notes each command before the base class handles it, and the tests
 * compare that record with the result of DoModal.
 */
#include "GnDecoder/ui/CDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <functional>
#include <utility>
#include <vector>

#include "GnDecoder/platform/ExtensionModule.h"
#include "ModalRun.h"

namespace {

using gn::WindowStyle;
using gn::test::ButtonOf;
using gn::test::DoubleClick;
using gn::test::ListOf;
using gn::test::RunModal;

constexpr unsigned int kTestTemplateId = 4801;
constexpr int kListId = 100;

// Both buttons are tab stops and the list is not, so the initial focus falls on "Accept" although
// the list comes first in the template.
constexpr unsigned int kButtonStyle =
    WindowStyle::kChild | WindowStyle::kVisible | WindowStyle::kTabStop;

// A plain list box (no notification, border, scroll bar or tab stop) and two buttons, with a
// close box and without centring.
constexpr gn::DialogItemTemplate kControls[] = {
    {gn::DialogControlClass::ListBox, kListId, 4, 8, 100, 40, nullptr,
     WindowStyle::kChild | WindowStyle::kVisible},
    {gn::DialogControlClass::PushButton, IDOK, 120, 8, 40, 14, "Accept", kButtonStyle},
    {gn::DialogControlClass::PushButton, IDCANCEL, 120, 26, 40, 14, "Drop", kButtonStyle},
};

constexpr gn::DialogTemplate kTestTemplate{
    .width = 170,
    .height = 60,
    .style = WindowStyle::kPopup | WindowStyle::kCaption | WindowStyle::kSystemMenu |
             WindowStyle::kModalFrame | WindowStyle::kSetFont,
    .caption = "Test dialog",
    .fontName = "Sans Serif",
    .fontPoints = 10,
    .controls = kControls,
};

constexpr AFX_RESOURCE kTestResources[] = {
    {AfxResourceType::Dialog, kTestTemplateId, &kTestTemplate},
};

// Links the test template into the module chain for the whole suite.
class TestModule : public testing::Environment {
public:
    // The resources must be in the record before it is initialised and linked. The assertion
    // returns early on failure, so no library object is made for a record that was refused.
    void SetUp() override {
        record_.resources = kTestResources;
        ASSERT_TRUE(AfxInitExtensionModule(record_, &record_));
        new CDynLinkLibrary(record_);
    }
    void TearDown() override { AfxTermExtensionModule(record_); }

private:
    AFX_EXTENSION_MODULE record_;
};

// The initialiser of this namespace-scope variable registers the environment before main runs the
// tests. Google Test takes ownership of the object and deletes it; nothing reads the variable.
[[maybe_unused]] testing::Environment* const testModule =
    testing::AddGlobalTestEnvironment(new TestModule);

// A dialog on the test template that records the commands it sees and lets a test act in
// OnInitDialog.
class TestDialog : public CDialog {
public:
    explicit TestDialog(unsigned int templateId = kTestTemplateId) : CDialog(templateId) {}

    std::function<void(TestDialog&)> onInit;
    std::vector<std::pair<unsigned int, unsigned int>> commands;  // id, code
    CString text;

    // The base class runs first, so onInit acts on a dialog that is already initialised. The
    // nonzero return leaves the initial focus to the dialog, following the MFC convention.
    int OnInitDialog() override {
        CDialog::OnInitDialog();
        if (onInit) {
            onInit(*this);
        }
        return 1;
    }

protected:
    // Runs in both directions: UpdateData(false) selects the entry that matches text,
    // UpdateData(true) copies the selected entry into text.
    void DoDataExchange(CDataExchange* pDX) override { DDX_LBString(pDX, kListId, text); }
    // Recorded before the base class acts, because its handling may end the dialog. The low word
    // is the control's id and the high word the notification code, so a click on "Accept" is
    // stored as (1, 0).
    bool OnCommand(WPARAM wParam, LPARAM lParam) override {
        commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return CDialog::OnCommand(wParam, lParam);
    }
};

// Needs an existing window, since GetDlgItem gives null without one; the tests therefore call it
// from onInit.
void Fill(TestDialog& dialog, const std::vector<const char*>& entries) {
    CWnd* list = dialog.GetDlgItem(kListId);
    for (const char* entry : entries) {
        list->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    }
}

TEST(CDialog, UnknownTemplateGivesMinusOne) {
    // The test module registers the single id 4801, so 4999 is not found and no window is made.
    TestDialog dialog(4999);
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(dialog.GetSafeWidget(), nullptr);
}

TEST(CDialog, WithoutAWindowEveryOperationIsNeutral) {
    TestDialog dialog;
    EXPECT_EQ(dialog.SendMessage(WM_COMMAND, IDOK, 0), 0);
    EXPECT_FALSE(dialog.PostMessage(WM_COMMAND, IDOK, 0));
    EXPECT_EQ(dialog.GetDlgItem(kListId), nullptr);
    EXPECT_FALSE(dialog.UpdateData(true));
    dialog.SetWindowText("ignored");
    EXPECT_TRUE(dialog.commands.empty());
}

TEST(CDialog, OkAndCancelEndTheDialogWithTheirCodes) {
    struct Case {
        const char* name;
        std::function<void(QWidget&)> act;
        int result;
    };
    // The expected result doubles as the expected command id: each way out must pass through
    // OnCommand as IDOK or IDCANCEL and end the dialog with that same number.
    const std::vector<Case> cases = {
        {"Ok button", [](QWidget& window) { ButtonOf(window, "Accept")->click(); }, IDOK},
        {"Cancel button", [](QWidget& window) { ButtonOf(window, "Drop")->click(); }, IDCANCEL},
        {"Escape", [](QWidget& window) { QTest::keyClick(&window, Qt::Key_Escape); }, IDCANCEL},
        {"Enter", [](QWidget& window) { QTest::keyClick(&window, Qt::Key_Return); }, IDOK},
        {"close request", [](QWidget& window) { window.close(); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog dialog;
        const gn::test::ModalRun run = RunModal(dialog, c.act);
        // Shows that the action itself ended the dialog. RunModal's fallback looks for a button
        // called "Ok", which this template lacks, so a dialog left open would come back with -99.
        EXPECT_FALSE(run.openAfterAct);
        EXPECT_EQ(run.result, c.result);
        ASSERT_EQ(dialog.commands.size(), 1U);
        EXPECT_EQ(dialog.commands[0], std::make_pair(static_cast<unsigned int>(c.result), 0U));
        EXPECT_EQ(dialog.GetSafeWidget(), nullptr);
    }
}

TEST(CDialog, ShowingAShownDialogAgainIsRefused) {
    TestDialog dialog;
    int nested = 0;
    // By the time onInit runs the window exists, so the nested call must return -1 at once and
    // leave the outer showing intact, which then ends normally with IDOK.
    dialog.onInit = [&](TestDialog& self) {
        nested = self.DoModal();
        self.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(nested, -1);
}

TEST(CDialog, EndingInOnInitDialogSkipsTheModalLoop) {
    TestDialog dialog;
    // Nothing else would end this dialog, so the test would hang if DoModal entered its loop
    // regardless. The 7 differs from IDOK, IDCANCEL and the -1 of a failure.
    dialog.onInit = [](TestDialog& self) { self.EndDialog(7); };
    EXPECT_EQ(dialog.DoModal(), 7);
}

TEST(CDialog, PostedMessagesWaitForTheLoopAndDieWithTheWindow) {
    TestDialog dialog;
    // Starts as true so that the test also fails if the action is not run at all.
    bool handledAtOnce = true;
    const gn::test::ModalRun run = RunModal(dialog, [&](QWidget&) {
        EXPECT_TRUE(dialog.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0));
        EXPECT_TRUE(dialog.PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0));
        handledAtOnce = !dialog.commands.empty();
    });
    EXPECT_FALSE(handledAtOnce);
    EXPECT_EQ(run.result, IDCANCEL);  // the second command ended it last
    // The loop of the next dialog sees nothing of the first one's messages.
    TestDialog next;
    // One recorded command means just this click; a message left over from the first dialog would
    // raise the count.
    RunModal(next, [](QWidget& window) { ButtonOf(window, "Accept")->click(); });
    EXPECT_EQ(next.commands.size(), 1U);
}

TEST(CDialog, TemplateIsRenderedInDialogUnits) {
    TestDialog dialog;
    RunModal(dialog, [&dialog](QWidget& window) {
        const QFontMetrics metrics(window.font());
        // The base width is the average advance of the 52 letters, rounded: dividing by 26 gives
        // twice the average, and adding 1 before halving rounds it. An advance of 390 gives 15,
        // then 16 / 2 = 8 for an average of 7.5.
        const int letters = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        const int baseX = (letters / 26 + 1) / 2;
        const int baseY = metrics.height();
        // A horizontal unit is a quarter of the base width and a vertical one an eighth of the
        // base height, and adding half the divisor rounds to nearest. With a base width of 7, 170
        // units give (1190 + 2) / 4 = 298 pixels.
        auto toX = [&](int units) { return (units * baseX + 2) / 4; };
        auto toY = [&](int units) { return (units * baseY + 4) / 8; };

        EXPECT_EQ(window.font().pointSize(), 10);
        EXPECT_EQ(window.size(), QSize(toX(170), toY(60)));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        EXPECT_EQ(window.minimumSize(), window.maximumSize());
        EXPECT_EQ(window.windowTitle(), "Test dialog");
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        for (const gn::DialogItemTemplate& item : kControls) {
            SCOPED_TRACE(item.id);
            QWidget* widget = dialog.GetDlgItem(item.id)->GetSafeWidget();
            EXPECT_EQ(widget->geometry(),
                      QRect(toX(item.x), toY(item.y), toX(item.width), toY(item.height)));
            EXPECT_EQ(widget->focusPolicy(),
                      (item.style & WindowStyle::kTabStop) != 0 ? Qt::StrongFocus : Qt::ClickFocus);
        }
        QListWidget* list = ListOf(window);
        EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(list->frameShape(), QFrame::NoFrame);
        // The first control with a tab stop has the focus.
        EXPECT_EQ(window.focusWidget(), ButtonOf(window, "Accept"));
    });
}

TEST(CDialog, ListBoxMessages) {
    struct Case {
        const char* name;
        WPARAM index;
        LRESULT result;
        LRESULT selected;
    };
    // With three entries the valid indices are 0 to 2. The huge index has 32 zero low bits, so
    // cutting it down to 32 bits would wrongly select row 0 instead of clearing.
    const Case cases[] = {
        {"first", 0, 0, 0},
        {"last", 2, 2, 2},
        {"minus one clears", static_cast<WPARAM>(-1), LB_ERR, LB_ERR},
        {"past the end clears", 3, LB_ERR, LB_ERR},
        {"huge clears", static_cast<WPARAM>(1) << 40U, LB_ERR, LB_ERR},
    };
    TestDialog dialog;
    std::vector<LRESULT> added;
    dialog.onInit = [&](TestDialog& self) {
        CWnd* list = self.GetDlgItem(kListId);
        for (const char* entry : {"b", "a", "c"}) {
            added.push_back(list->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry)));
        }
        EXPECT_EQ(list->SendMessage(LB_GETCURSEL), LB_ERR);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case starts from row 1, which no case expects, so a refused index that left the
            // selection alone would show up as 1.
            list->SendMessage(LB_SETCURSEL, 1);
            EXPECT_EQ(list->SendMessage(LB_SETCURSEL, c.index), c.result);
            EXPECT_EQ(list->SendMessage(LB_GETCURSEL), c.selected);
        }
        EXPECT_EQ(self.GetDlgItem(4711), nullptr);
        self.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(added, (std::vector<LRESULT>{0, 1, 2}));
}

TEST(CDialog, ListStringExchange) {
    struct Case {
        const char* value;  // exchanged into the list
        const char* text;   // exchanged back
    };
    // A match needs just the start of an entry and ignores case, so "GAMMA" finds "Gamma 2".
    // "Delta" matches none, and the marker set below must still be overwritten.
    const Case cases[] = {
        {"Beta", "Beta"}, {"be", "Beta"}, {"GAMMA", "Gamma 2"}, {"Delta", ""}, {"", "Alpha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TestDialog dialog;
        dialog.onInit = [&](TestDialog& self) {
            Fill(self, {"Alpha", "Beta", "Gamma 2"});
            self.text = c.value;
            self.UpdateData(false);
            self.text = "untouched";
            self.UpdateData(true);
            self.EndDialog(IDOK);
        };
        dialog.DoModal();
        EXPECT_EQ(dialog.text, c.text);
    }
}

TEST(CDialog, ListWithoutNotificationReportsNoDoubleClick) {
    TestDialog dialog;
    dialog.onInit = [](TestDialog& self) { Fill(self, {"one", "two"}); };
    RunModal(dialog, [](QWidget& window) {
        DoubleClick(*ListOf(window), 1);
        // Gives a notification that was posted rather than sent the chance to arrive before
        // "Accept" ends the dialog.
        QCoreApplication::processEvents();
        ButtonOf(window, "Accept")->click();
    });
    // Only the click that ended the run arrived.
    ASSERT_EQ(dialog.commands.size(), 1U);
    EXPECT_EQ(dialog.commands[0], std::make_pair(1U, 0U));
    // The double click still selected row 1, and confirming copied that entry into text.
    EXPECT_EQ(dialog.text, "two");
}

}  // namespace
