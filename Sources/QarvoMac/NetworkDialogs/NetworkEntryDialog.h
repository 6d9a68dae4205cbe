#pragma once
// The network entry dialog ("netentry_dlg"): edits one dial-up or VPN entry, showing only the
// fields its kind uses, checks the input on OK and returns the entry. It writes nothing itself: a
// save handed in runs on OK, and a refused one keeps the dialog open with everything typed.
// Also the IKEv2 profile creation, which saves the profile where the user chooses when no
// NetworkManager VPN can be made of it.
#include "Network/NetworkServiceEditor.h"
#include "Shell/AppSeams.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace qarvo {

class RCDialogController;

class NetworkEntryDialog {
public:
    using Entry = NetworkServiceEditor::Entry;
    using Kind = NetworkServiceEditor::Kind;
    using Category = NetworkConnection::Category;
    // Stores the entry; false when it was not stored, the user having been told why over `dialog`.
    using Save = std::function<bool(const Entry& entry, QWidget* dialog)>;

    NetworkEntryDialog(Category category, std::optional<Entry> editing, std::vector<std::string> namesInUse,
                       std::optional<Entry> initial, AppSeams seams, Save save = {});
    ~NetworkEntryDialog();

    // Runs modally; the edited entry, or none when cancelled.
    std::optional<Entry> run(QWidget* parent);

    RCDialogController& controller() { return *controller_; }
    const std::vector<NetworkServiceEditor::Device>& devicesListed() const { return devices_; }
    // The entry the fields give now.
    Entry entryFromFields() const;

    std::string kindTitle(Kind kind) const;

private:
    Kind selectedKind() const;
    void fill();
    void applyFieldRules();
    void refillDevices(Kind kind);
    void showAddressLabel(Kind kind);
    // A modem entry whose address is the number a CDMA modem dials, not an access point name.
    bool dialsNumber() const;
    void setNote(Kind kind);
    bool validate(const std::string& id);
    bool reject(const std::string& message);

    Category category_;
    std::optional<Entry> editing_;
    std::vector<std::string> namesInUse_;
    std::optional<Entry> initial_;
    AppSeams seams_;
    Save save_;
    std::vector<Kind> kinds_;
    std::vector<NetworkServiceEditor::Device> devices_;
    // A new IKEv2 entry becomes a NetworkManager VPN rather than a profile file.
    bool ikev2Connection_ = false;
    // The stored modem entry being edited dials a number.
    bool editingDialsNumber_ = false;
    std::unique_ptr<RCDialogController> controller_;
};

// The entry dialog for a category: none when the user cancels. With a save, OK closes the dialog
// only once the entry is stored.
std::optional<NetworkServiceEditor::Entry>
editNetworkEntry(NetworkConnection::Category category, std::optional<NetworkServiceEditor::Entry> editing,
                 std::vector<std::string> namesInUse, QWidget* parent,
                 std::optional<NetworkServiceEditor::Entry> initial, const AppSeams& seams,
                 NetworkEntryDialog::Save save = {});

// Writes an IKEv2 entry's configuration profile to a file the user chooses and says where it is
// and why no VPN connection was made of it.
void createVPNProfile(const NetworkServiceEditor::Entry& entry, QWidget* parent, const AppSeams& seams);

} // namespace qarvo
