// The demo's receiver dialog opens on the receiver the command line chose, so confirming at
// once keeps that choice.

#include "ReceiverDialog.h"

#include <gtest/gtest.h>

#include <QListWidget>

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

TEST(ReceiverDialog, UnknownReceiverOpensOnTheFirst) {
    ReceiverDialog dialog(999);
    gn::test::RunModal(dialog, [](QWidget&) {});
    EXPECT_EQ(dialog.GetSelected(), kReceiverProfiles[0].id);
}

}  // namespace
}  // namespace gn::demo
