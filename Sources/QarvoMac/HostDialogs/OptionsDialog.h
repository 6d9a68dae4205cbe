#pragma once
// The options dialog: the global options on thirteen tabbed pages, edited as a private copy. The
// pages are filled from the copy when the dialog is built and read back only after OK; the
// options command decides what to store.
#include "Settings/Options.h"
#include "Shell/AppSeams.h"

#include <QFont>
#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class PropertySheet;
class RCDialogView;
class StringList;

class OptionsDialog : public QObject {
    Q_OBJECT
public:
    static const std::vector<std::string>& pageNames();

    explicit OptionsDialog(Options options, AppSeams seams = AppSeams::production());
    ~OptionsDialog() override;

    PropertySheet& sheet() const { return *sheet_; }
    RCDialogView& page(const std::string& name) const;
    // The working copy; holds the pages' values after readPages().
    const Options& options() const { return o_; }
    void readPages();

    StringList* asciiList() const { return asciiList_; }
    StringList* attrList() const { return attrList_; }
    const std::optional<QFont>& listFont() const { return listFont_; }

    // The page actions, as the buttons run them.
    std::optional<std::string> askName();
    std::optional<std::string> chooseFolder();
    void addAttribute();
    void chooseFont();
    void chooseViewer(int number);
    void updateAsciiList();
    void updateFolderAttribute();
    void updateDialup();
    void updateFirewall();

private:
    void buildPages();
    void buildTransferPages();
    void buildMirrorAndNotifyPages();
    void buildDisplayPages();
    void buildConnectPages();
    void buildMiscPages();
    void addMiscNote();
    void readTransferPages();
    void readMirrorAndNotifyPages();
    void readDisplayPages();
    void readConnectPages();
    void readMiscPages();
    StringList* makeList(const std::string& pageName, const std::string& id, const QStringList& titles,
                         const std::vector<std::vector<std::string>>& rows);
    void appendName(StringList* list);

    Options o_;
    AppSeams seams_;
    std::unique_ptr<PropertySheet> sheet_;
    StringList* asciiList_ = nullptr;
    StringList* attrList_ = nullptr;
    StringList* noTrnList_ = nullptr;
    StringList* noDelList_ = nullptr;
    std::optional<QFont> listFont_;
};

} // namespace qarvo
