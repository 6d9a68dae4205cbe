#include "Dialogs/DialogWindow.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "Dialogs/StringList.h"
#include "NetworkDialogTest.h"
#include "NetworkDialogs/NetworkManagerDialog.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace qarvo;
using Category = NetworkConnection::Category;

namespace {

class NetworkManager : public test::NetworkDialogTest {
protected:
    // Leaves the type untouched, which gives L2TP, the first VPN kind offered. Tests that need
    // another kind choose it in their own answer.
    static void l2tp(RCDialogView& v) {
        v.setText("NET_NAME", "Office");
        v.setText("NET_ADDR", "vpn.example.com");
        v.setText("NET_PASS", "pw");
    }
    void select(NetworkManagerDialog& dialog, int row) {
        // ClearAndSelect drops the earlier selection, so exactly the given row is selected
        // afterwards.
        dialog.list()->view()->selectionModel()->select(
            dialog.list()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The result follows the fixed order of the identifiers here, so tests can compare it with a
    // plain list.
    std::vector<std::string> enabledButtons(NetworkManagerDialog& dialog) {
        std::vector<std::string> enabled;
        for (const char* id :
             {"NET_NEW", "NET_EDIT", "NET_DELETE", "NET_CONNECT", "NET_DISCONNECT", "NET_SYSPREF", "IDOK"})
            if (dialog.controller().view()->isEnabled(id)) enabled.push_back(id);
        return enabled;
    }
};

TEST_F(NetworkManager, TitlesKindsAndStates) {
    NetworkManagerDialog vpn(Category::vpn, scripted_.seams());
    EXPECT_EQ(vpn.controller().window()->windowTitle().toStdString(), "Manage VPNs");
    NetworkManagerDialog dialup(Category::dialup, scripted_.seams());
    EXPECT_EQ(dialup.controller().window()->windowTitle().toStdString(), "Phonebook Entries");
    // Kinds without a title of their own, such as "VPN (openvpn)", pass through unchanged. "Modem
    // (gsm)" loses its detail, and an empty kind also counts as a modem.
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"PPPoE", "PPPoE"},       {"PPP --> L2TP", "L2TP"},
        {"PPTP", "PPTP"},         {"IKEv2", "IKEv2"},
        {"IPSec", "Cisco IPSec"}, {"VPN (openvpn)", "VPN (openvpn)"},
        {"Modem (gsm)", "Modem"}, {"", "Modem"}};
    for (const auto& [kind, title] : kinds)
        EXPECT_EQ(NetworkManagerDialog::kindTitle(kind), title) << kind;
    EXPECT_EQ(NetworkManagerDialog::stateText("Disconnected"), "Not connected");
    // A state without a wording of its own is shown as it came.
    EXPECT_EQ(NetworkManagerDialog::stateText("Waiting"), "Waiting");
}

TEST_F(NetworkManager, EmptyListLeavesOnlyNewAndClose) {
    NetworkManagerDialog dialog(Category::vpn, scripted_.seams());
    dialog.refresh();
    EXPECT_TRUE(dialog.list()->rows().empty());
    // Without nm-connection-editor there is no network settings program to open.
    const std::vector<std::string> expected =
        NetworkManagerDialog::settingsProgram().empty()
            ? std::vector<std::string>{"NET_NEW", "IDOK"}
            : std::vector<std::string>{"NET_NEW", "NET_SYSPREF", "IDOK"};
    EXPECT_EQ(enabledButtons(dialog), expected);
}

TEST_F(NetworkManager, CreateChangeDeleteAskingForRightsOnce) {
    NetworkManagerDialog dialog(Category::vpn, scripted_.seams());
    dialog.refresh();
    answerEntries(l2tp);
    // The list is compared right after this call with no refresh in between, so creating an entry
    // has to update the list by itself.
    dialog.controller().handleButton("NET_NEW");
    ASSERT_EQ(dialog.list()->rows(), (std::vector<StringList::Row>{{"Office", "L2TP", "Not connected"}}));

    select(dialog, 0);
    // With an unconnected entry selected, New, Edit, Delete, Connect and Close are enabled, which
    // makes five; Disconnect is not. The settings button adds a sixth where a settings program is
    // found.
    EXPECT_EQ(enabledButtons(dialog).size(), 5u + (NetworkManagerDialog::settingsProgram().empty() ? 0 : 1));
    // These expectations run inside the entry dialog, after it is prefilled and before OK is
    // given.
    answerEntries([](RCDialogView& v) {
        EXPECT_EQ(v.text("NET_NAME"), "Office");
        EXPECT_EQ(v.text("NET_PASS"), "") << "secrets are never shown";
        v.setText("NET_NAME", "Office 2");
    });
    dialog.controller().handleButton("NET_EDIT");
    EXPECT_EQ(dialog.list()->rows()[0][0], "Office 2");
    EXPECT_EQ(dialog.list()->view()->selectionModel()->selectedRows().size(), 1) << "the selection stays";

    // The answers are button positions in the alert: 1 is Cancel and 0, used further down,
    // confirms the deletion.
    scripted_.alerts->answers = {1};
    dialog.controller().handleButton("NET_DELETE");
    EXPECT_EQ(alerts(), std::vector<std::string>{"Delete \"Office 2\"?"});
    EXPECT_EQ(dialog.list()->rows().size(), 1u) << "Cancel keeps it";
    scripted_.alerts->answers = {0};
    dialog.controller().handleButton("NET_DELETE");
    EXPECT_TRUE(dialog.list()->rows().empty());
    // Creating, renaming and deleting through the same dialog share one authorization, so the
    // store has counted a single request.
    EXPECT_EQ(world_.authorizationRequests(), 1);
}

TEST_F(NetworkManager, RefusedRightsAreSaidAndAskedAgain) {
    // The first request is refused and the next one granted, so the same button fails once and
    // then works.
    world_.denyAuthorization(1);
    NetworkManagerDialog dialog(Category::vpn, scripted_.seams());
    answerEntries(l2tp);
    dialog.controller().handleButton("NET_NEW");
    EXPECT_EQ(alerts(), std::vector<std::string>{"Could not change the system's network connections."});
    EXPECT_TRUE(dialog.list()->rows().empty());
    // The scripted entry is still installed, so the second press types the same values again.
    dialog.controller().handleButton("NET_NEW");
    EXPECT_EQ(dialog.list()->rows().size(), 1u);
    // A refusal is not remembered as an answer: the second attempt has to ask again, which makes
    // two requests.
    EXPECT_EQ(world_.authorizationRequests(), 2);
}

TEST_F(NetworkManager, StoreErrorsAreShownAndForeignServicesGetTheNotice) {
    world_.addForeignVPN("Profile VPN");
    NetworkManagerDialog dialog(Category::vpn, scripted_.seams());
    dialog.refresh();
    ASSERT_EQ(dialog.list()->rows(),
              (std::vector<StringList::Row>{{"Profile VPN", "IKEv2", "Not connected"}}));
    select(dialog, 0);
    dialog.controller().handleButton("NET_EDIT");
    dialog.controller().handleButton("NET_DELETE");
    // Edit and Delete each end in the same notice, hence two equal messages; no entry dialog opens
    // and no deletion is confirmed.
    EXPECT_EQ(alerts(), (std::vector<std::string>(
                            2, "Change or delete \"Profile VPN\" in the system's network connections")));
    EXPECT_EQ(world_.document()["services"].size(), 1u);

    scripted_.alerts->shown.clear();
    // The file is broken after the dialog has read it, so the error appears when the new entry is
    // to be stored.
    test::writeFile(world_.path(), "{ damaged");
    answerEntries(l2tp);
    dialog.controller().handleButton("NET_NEW");
    ASSERT_EQ(alerts(), std::vector<std::string>{"Could not change the system's network connections."});
    EXPECT_NE(scripted_.alerts->shown[0].informativeText.find("is damaged"), std::string::npos);
}

TEST_F(NetworkManager, ConnectAndHangUpRunOffTheUIThreadAndTheListFollows) {
    answerEntries(l2tp);
    NetworkManagerDialog dialog(Category::vpn, scripted_.seams());
    dialog.controller().handleButton("NET_NEW");
    select(dialog, 0);
    dialog.controller().handleButton("NET_CONNECT");
    // The connection is started on a pool thread. Without this wait the refresh could read the
    // state before the tool has changed it.
    QThreadPool::globalInstance()->waitForDone();
    dialog.refresh();
    EXPECT_EQ(dialog.list()->rows()[0][2], "Connected");
    EXPECT_FALSE(dialog.controller().view()->isEnabled("NET_CONNECT"));
    EXPECT_TRUE(dialog.controller().view()->isEnabled("NET_DISCONNECT"));
    dialog.controller().handleButton("NET_DISCONNECT");
    QThreadPool::globalInstance()->waitForDone();
    dialog.refresh();
    EXPECT_EQ(dialog.list()->rows()[0][2], "Not connected");
    // The services in shown() stand in the same order as the list rows, so index 0 belongs to the
    // row checked above.
    const auto id = dialog.shown()[0].id;
    // The log has one call per line with its arguments separated by tabs. The text spans two lines
    // on purpose: the call right after the start must list the services again.
    EXPECT_NE(world_.calls().find("--nc\tstart\t" + id + "\n--nc\tlist"), std::string::npos);
    EXPECT_NE(world_.calls().find("--nc\tstop\t" + id + "\n"), std::string::npos);
}

TEST_F(NetworkManager, TheTimerFollowsStateChangesAndAVanishedServiceLeavesNothingSelected) {
    answerEntries(l2tp);
    NetworkManagerDialog dialog(Category::vpn, scripted_.seams());
    dialog.controller().handleButton("NET_NEW");
    answerEntries([](RCDialogView& v) {
        v.setText("NET_NAME", "Second");
        v.setText("NET_ADDR", "h");
    });
    dialog.controller().handleButton("NET_NEW");
    dialogAnswers.reset();
    select(dialog, 1);
    // The state will change on row 0 while row 1 is selected, so a refresh that moved the
    // selection to the changed row would be noticed.
    const auto first = dialog.shown()[0].id;
    std::vector<std::string> seen;
    // Another service changes state while the dialog runs: the timer shows it, the selection stays.
    QTimer::singleShot(100, [&] { world_.setState(first, "Connecting"); });
    // Only the dialog's own timer refreshes meanwhile; the check just looks, every 100 ms.
    QTimer check;
    int selectedRow = -1, ticks = 0;
    QObject::connect(&check, &QTimer::timeout, [&] {
        // The check gives up at the hundredth tick, about ten seconds in. It then falls through
        // and records whatever is shown, so a missing refresh fails the expectations below and
        // does not hang the test.
        if (dialog.list()->rows()[0][2] != "Connecting" && ++ticks < 100) return;
        check.stop();
        seen = dialog.list()->rows()[0];
        // With nothing selected, value(0) yields an invalid index whose row is -1, so the
        // expectation fails cleanly without reading past the end of the list.
        selectedRow = dialog.list()->view()->selectionModel()->selectedRows().value(0).row();
        // This ends run(), which otherwise keeps the event loop going.
        dialog.controller().handleButton("IDOK");
    });
    check.start(100);
    dialog.run(nullptr);
    EXPECT_EQ(seen, (StringList::Row{"Office", "L2TP", "Connecting"}));
    EXPECT_EQ(selectedRow, 1) << "the selection stays on the other service";
    // The timer belongs to the running dialog and must have stopped once run() has returned.
    EXPECT_FALSE(dialog.timer()->isActive());

    auto doc = world_.document();
    // Index 1 is the second service made, the one selected. Once it is gone the selection must
    // become empty and not slide to the remaining entry, or Edit and Delete would act on a service
    // the user did not pick.
    doc["services"].erase(1);
    world_.setDocument(doc);
    dialog.refresh();
    EXPECT_EQ(dialog.shown().size(), 1u);
    EXPECT_TRUE(dialog.list()->view()->selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(dialog.controller().view()->isEnabled("NET_EDIT"));
}

TEST_F(NetworkManager, TheEntryDialogChecksNamesOfTheCategoryAndTheStoreRefusesAnyDuplicate) {
    answerEntries(l2tp);
    NetworkManagerDialog vpn(Category::vpn, scripted_.seams());
    vpn.controller().handleButton("NET_NEW");
    answerEntries(l2tp);
    vpn.controller().handleButton("NET_NEW");
    // The name is stopped by the entry dialog's own check against the VPNs listed, before anything
    // reaches the store.
    EXPECT_EQ(alerts(), std::vector<std::string>{"A connection with the same name exists."});

    // A dial-up entry passes the dialog's check, but the store holds both categories in one set and
    // refuses the name: a failure, not a service stored under another name.
    scripted_.alerts->shown.clear();
    answerEntries([](RCDialogView& v) {
        v.setText("NET_NAME", "Office");
        v.setText("NET_USER", "u@isp");
        // PPPoE is used because the store has interfaces but no modem; its interface can be picked
        // once the signal has filled the list.
        v.control<QComboBox>("NET_TYPE")->setCurrentIndex(1);
        emit v.changed("NET_TYPE");
        v.control<QComboBox>("NET_DEVICE")->setCurrentIndex(0);
    });
    NetworkManagerDialog dialup(Category::dialup, scripted_.seams());
    dialup.controller().handleButton("NET_NEW");
    ASSERT_EQ(alerts(), std::vector<std::string>{"Could not change the system's network connections."});
    // The detail text comes from the refusal by the store, which tells this failure apart from the
    // dialog's own message about names.
    EXPECT_EQ(scripted_.alerts->shown[0].informativeText, "a service of that name exists");
    EXPECT_TRUE(dialup.list()->rows().empty());
    // The store still holds just the VPN, so the refused entry left nothing behind.
    EXPECT_EQ(world_.document()["services"].size(), 1u);
}

} // namespace
