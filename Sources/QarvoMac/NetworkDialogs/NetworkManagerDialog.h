#pragma once
// The network manager dialog ("netmanage_dlg"): lists the dial-up or the VPN services with their
// kind and state, kept current by a 1.5 s timer, and creates, changes, deletes, connects and hangs
// up services. Writes go through one authorised reference per opening, so the user is asked for
// rights at most once unless they refuse.
#include "Network/NetworkConnection.h"
#include "Network/NetworkPreferences.h"
#include "Network/NetworkServiceEditor.h"
#include "Shell/AppSeams.h"

#include <QObject>
#include <memory>
#include <string>
#include <vector>

class QTimer;
class QWidget;

namespace qarvo {

class RCDialogController;
class StringList;

class NetworkManagerDialog : public QObject {
    Q_OBJECT
public:
    using Service = NetworkConnection::Service;

    NetworkManagerDialog(NetworkConnection::Category category, AppSeams seams);
    ~NetworkManagerDialog() override;

    // Runs modally over the parent; the timer runs only meanwhile.
    void run(QWidget* parent);
    void refresh();

    RCDialogController& controller() { return *controller_; }
    const std::vector<Service>& shown() const { return shown_; }
    StringList* list() const { return list_; }
    QTimer* timer() const { return timer_; }

    // "PPPoE", "L2TP", "PPTP", "IKEv2", "Cisco IPSec", a kind beginning with "vpn" as it stands, else Modem.
    static std::string kindTitle(const std::string& kind);
    static std::string stateText(const std::string& status);
    // The NetworkManager connection editor, when installed; empty otherwise.
    static std::string settingsProgram();

private:
    const Service* selected() const;
    void selectRow(int row);
    void updateButtons();
    void press(const std::string& id);
    void createEntry();
    void editSelected();
    void deleteSelected();
    void startOrStop(bool start);
    void openSettings();
    // Stores an entry of the entry dialog; false, the user told why over `dialog`, when it was not.
    bool save(const NetworkServiceEditor::Entry& entry, QWidget* dialog);
    // The same for a new entry, under the identifier every save of it sends (made by the first):
    // a save whose answer came too late may have been stored after all, and is then changed or,
    // stored with another kind or device, made again as typed.
    bool saveNew(const NetworkServiceEditor::Entry& entry, QWidget* dialog, std::string& sentID);
    bool storeOverLateSave(NetworkServiceEditor::Entry entry, NetworkPreferences& prefs, QWidget* dialog,
                           const std::string& id);
    // `changed`: the stored entry was changed into the typed one, rather than deleted and made anew.
    void tellSavedLate(const std::string& name, bool changed, QWidget* dialog);
    NetworkPreferences* authorizedPreferences(QWidget* alertParent);
    void showError(const std::exception& error, QWidget* alertParent);
    void showError(const std::string& detail, QWidget* alertParent);
    void showManagedNotice(const Service& service);
    std::vector<std::string> namesExcept(const std::string& id) const;

    NetworkConnection::Category category_;
    AppSeams seams_;
    std::unique_ptr<RCDialogController> controller_;
    StringList* list_ = nullptr;
    QTimer* timer_ = nullptr;
    std::vector<Service> shown_;
    std::unique_ptr<NetworkPreferences> authorized_;
};

// Shows the manager for a category over the parent window and returns when it is closed.
void showNetworkManager(NetworkConnection::Category category, QWidget* parent, const AppSeams& seams);

} // namespace qarvo
