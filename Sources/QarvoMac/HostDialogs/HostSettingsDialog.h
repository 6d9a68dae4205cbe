#pragma once
// The host settings window: one host's settings and password, or the default host settings, on
// nine tabbed pages. It edits a copy; run() hands the edited record back on OK and the caller
// decides what to store. The protocol choice and SSH key, which the templates lack, are added
// as a box on the encryption page and mirrored as a pop-up on the main page.
#include "HostDialogs/DialogEnvironment.h"
#include "Settings/HostSetting.h"

#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qarvo {

class PropertySheet;
class RCDialogView;

class HostSettingsDialog : public QObject {
    Q_OBJECT
public:
    using Result = std::pair<HostSetting, std::string>;

    static const std::vector<std::string>& pageNames();
    // The sshProtocol of each protocol radio, in radio order.
    static const std::vector<std::int64_t>& protocolValues();

    HostSettingsDialog(HostSetting host, std::string password, bool isDefault,
                       const DialogEnvironment& environment = DialogEnvironment::standard());
    ~HostSettingsDialog() override;

    // Shows the window modally; the edited host and password on OK, none otherwise.
    std::optional<Result> run(QWidget* parent = nullptr);

    PropertySheet& sheet() const { return *sheet_; }
    RCDialogView* page(const std::string& name) const;
    const std::vector<QRadioButton*>& sshRadios() const { return sshRadios_; }
    QLineEdit* sshKeyField() const { return sshKeyField_; }
    QPushButton* sshKeyButton() const { return sshKeyButton_; }
    QComboBox* protocolPopup() const { return protocolPopup_; }
    QPushButton* phonebookButton() const { return phonebookButton_; }
    QLabel* dialupNote() const { return dialupNote_; }
    const HostSetting& host() const { return host_; }
    const std::string& password() const { return password_; }

    // The pages back into host() and password(), as OK does.
    void collect();
    // Lists the category's services, sorted, with a saved name that is gone added last, and
    // selects the saved name.
    void fillNetworkPopup(QComboBox* popup, NetworkServiceSource::Category category,
                          const std::string& saved);

    void sshProtocolChanged(QRadioButton* sender);
    void protocolPopupChanged();
    void editPhonebook();
    void manageVPNs();
    void chooseSSHKey();
    void chooseTunnelKey();
    // A key file chosen in ~/.ssh, shown with "~" for the home folder; none when cancelled.
    std::optional<std::string> chooseSSHKeyFile();

private:
    void loadPages();
    void loadMainPage();
    void loadAdvancedPage();
    void loadCodePage();
    void loadDialupPage();
    void loadVPNPage();
    void loadTunnelPage();
    void loadListingPage();
    void loadCryptPage();
    void loadTransferPage();
    void addProtocolBox();
    void addMainPageExtras();
    void addDialupExtras();

    void collectMainPage();
    void collectAdvancedPage();
    void collectCodePage();
    void collectNetworkPages();
    void collectTunnelPage();
    void collectListingPage();
    void collectCryptPage();
    void collectTransferPage();

    void updateDialupPage();
    void updateVPNPage();
    void updateTunnelPage();
    void updateCryptPage();
    std::int64_t currentProtocol() const;
    bool ftpLike() const;
    void browseLocalFolder();
    void fillAnonymous();

    HostSetting host_;
    std::string password_;
    const bool isDefault_;
    DialogEnvironment env_;
    std::unique_ptr<PropertySheet> sheet_;
    bool noRasControl_ = false;
    std::vector<QRadioButton*> sshRadios_;
    QLineEdit* sshKeyField_ = nullptr;
    QPushButton* sshKeyButton_ = nullptr;
    QComboBox* protocolPopup_ = nullptr;
    QPushButton* phonebookButton_ = nullptr;
    QLabel* dialupNote_ = nullptr;
};

} // namespace qarvo
