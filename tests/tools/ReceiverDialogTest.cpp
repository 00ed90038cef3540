// The demo's receiver dialog opens on the receiver the command line chose, so confirming at
// once keeps that choice.

#include "ReceiverDialog.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "GnDecoder/decoders/ReceiverTypes.h"
#include "ModalRun.h"
#include "SimulatedReceiver.h"

namespace gn::demo {
namespace {

TEST(ReceiverDialog, OpensOnTheChosenReceiver) {
    for (const ReceiverProfile& profile : kReceiverProfiles) {
        ReceiverDialog dialog(profile.id);
        int shown = -1;
        const gn::test::ModalRun run = gn::test::RunModal(dialog, [&](QWidget& window) {
            if (QListWidget* list = gn::test::ListOf(window)) {
                shown = list->currentRow();
            }
        });
        EXPECT_EQ(run.result, IDOK) << profile.id;
        EXPECT_EQ(kReceiverProfiles[shown].id, profile.id);
        EXPECT_EQ(dialog.GetSelected(), profile.id);
    }
}

// The dialog offers the registry: every receiver type by its title, in the order of the ids,
// and confirming an entry gives its id.
TEST(ReceiverDialog, ListsTheRegistry) {
    const std::span<const decoders::ReceiverType> types = decoders::ReceiverTypes();
    for (const decoders::ReceiverType& type : types) {
        ReceiverDialog dialog(type.id);
        std::vector<CString> entries;
        const gn::test::ModalRun run = gn::test::RunModal(dialog, [&](QWidget& window) {
            if (QListWidget* list = gn::test::ListOf(window)) {
                entries = gn::test::Entries(*list);
            }
        });
        EXPECT_EQ(run.result, IDOK) << type.name;
        ASSERT_EQ(entries.size(), types.size());
        for (std::size_t i = 0; i < types.size(); ++i) {
            EXPECT_EQ(entries[i], CString(types[i].title));
        }
        EXPECT_EQ(dialog.GetSelected(), type.id) << type.name;
    }
}

// Choosing an entry chooses its receiver type, whichever entry the dialog opened on: clicked
// and confirmed with Ok, or double-clicked. The id chosen is the one the demo hands to the
// registry, which makes that type's decoder (the simulated receivers have none: the demo
// simulates them itself).
TEST(ReceiverDialog, ChoosingAnEntryChoosesItsReceiverType) {
    const std::span<const decoders::ReceiverType> types = decoders::ReceiverTypes();
    const struct {
        const char* how;
        void (*choose)(QListWidget& list, QWidget& window, int row);
    } kWays[] = {
        {"click and Ok",
         [](QListWidget& list, QWidget& window, int row) {
             QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                               list.visualItemRect(list.item(row)).center());
             gn::test::ButtonOf(window, "Ok")->click();
         }},
        {"double click",
         [](QListWidget& list, QWidget&, int row) { gn::test::DoubleClick(list, row); }},
    };
    for (const auto& way : kWays) {
        for (const decoders::ReceiverType& opened : types) {
            for (std::size_t row = 0; row < types.size(); ++row) {
                const decoders::ReceiverType& wanted = types[row];
                ReceiverDialog dialog(opened.id);
                CString shown;
                const gn::test::ModalRun run = gn::test::RunModal(dialog, [&](QWidget& window) {
                    QListWidget* list = gn::test::ListOf(window);
                    ASSERT_NE(list, nullptr);
                    way.choose(*list, window, static_cast<int>(row));
                    shown = CString(list->currentItem()->text().toStdString());
                });
                const std::string context =
                    std::string(way.how) + ": opened on " + opened.name + ", chose " + wanted.name;
                EXPECT_EQ(run.result, IDOK) << context;
                EXPECT_FALSE(run.openAfterAct) << context;
                EXPECT_EQ(shown, CString(wanted.title)) << context;
                ASSERT_EQ(dialog.GetSelected(), wanted.id) << context;
                const decoders::ReceiverType* chosen =
                    decoders::FindReceiverType(dialog.GetSelected());
                ASSERT_NE(chosen, nullptr) << context;
                EXPECT_STREQ(chosen->name, wanted.name) << context;
                const bool simulated = FindReceiverProfile(chosen->id) != nullptr;
                EXPECT_NE(simulated, decoders::HasDecoder(chosen->id)) << context;
            }
        }
    }
}

TEST(ReceiverDialog, UnknownReceiverOpensOnTheFirst) {
    ReceiverDialog dialog(999);
    gn::test::RunModal(dialog, [](QWidget&) {});
    EXPECT_EQ(dialog.GetSelected(), kReceiverProfiles[0].id);
}

}  // namespace
}  // namespace gn::demo
