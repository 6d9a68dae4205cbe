/*
 * Converts the global options to and from JSON, compares them, and tells whether a file name
 * counts as ASCII. Decoding, encoding and equality each pass a generic lambda to forEachField(),
 * which calls it with every key and a pointer to the matching member. The lambda then calls
 * readField(), writeField() or sameField(), where overloads separate lists of host settings from
 * the types RecordCoding handles. A new stored option therefore needs one line in the list, and a
 * new kind of type needs support in all three helpers.
 */
#include "Settings/Options.h"

#include "Settings/RecordCoding.h"
#include "Settings/RecordDecodeError.h"
#include "Settings/Wildcard.h"

namespace qarvo {

namespace {

// The stored fields with their JSON keys, in declaration order: the one list that decoding,
// encoding and equality share.
template <class Visit> void forEachField(Visit&& visit) {
    // The member pointers differ in type, so a visitor has to accept any of them, as a lambda with
    // an `auto` parameter does. A field left out of this list is neither read, written nor
    // compared, and changing a key cuts the option off from values stored under the old one.
    visit("userMailAdrs", &Options::userMailAdrs);
    visit("transMode", &Options::transMode);
    visit("asciiExt", &Options::asciiExt);
    visit("rmEOF", &Options::rmEOF);
    visit("saveTimeStamp", &Options::saveTimeStamp);
    visit("markAsInternet", &Options::markAsInternet);
    visit("fnameCnv", &Options::fnameCnv);
    visit("timeOut", &Options::timeOut);
    visit("defaultLocalPath", &Options::defaultLocalPath);
    visit("defAttrList", &Options::defAttrList);
    visit("folderAttr", &Options::folderAttr);
    visit("folderAttrNum", &Options::folderAttrNum);
    visit("localKanjiCode", &Options::localKanjiCode);
    visit("upExistMode", &Options::upExistMode);
    visit("existMode", &Options::existMode);
    visit("mirrorNoTrn", &Options::mirrorNoTrn);
    visit("mirrorNoDel", &Options::mirrorNoDel);
    visit("mirrorFnameCnv", &Options::mirrorFnameCnv);
    visit("mirUpDelNotify", &Options::mirUpDelNotify);
    visit("mirDownDelNotify", &Options::mirDownDelNotify);
    visit("mirrorNoTransferContents", &Options::mirrorNoTransferContents);
    visit("recvMode", &Options::recvMode);
    visit("sendMode", &Options::sendMode);
    visit("moveMode", &Options::moveMode);
    visit("dclickOpen", &Options::dclickOpen);
    visit("dotFile", &Options::dotFile);
    visit("dispIgnoreHide", &Options::dispIgnoreHide);
    visit("dispDrives", &Options::dispDrives);
    visit("dispFileIcon", &Options::dispFileIcon);
    visit("dispTimeSeconds", &Options::dispTimeSeconds);
    visit("dispPermissionsNumber", &Options::dispPermissionsNumber);
    visit("listFontName", &Options::listFontName);
    visit("listFontSize", &Options::listFontSize);
    visit("connectOnStart", &Options::connectOnStart);
    visit("connectAndSet", &Options::connectAndSet);
    visit("rasClose", &Options::rasClose);
    visit("rasCloseNotify", &Options::rasCloseNotify);
    visit("fileHist", &Options::fileHist);
    visit("quickAnonymous", &Options::quickAnonymous);
    visit("passToHist", &Options::passToHist);
    visit("sendQuit", &Options::sendQuit);
    visit("noRasControl", &Options::noRasControl);
    visit("makeAllDir", &Options::makeAllDir);
    visit("upnpEnabled", &Options::upnpEnabled);
    visit("fwallHost", &Options::fwallHost);
    visit("fwallUser", &Options::fwallUser);
    // Being in the list, the password is part of toJson() and of equality; OptionStore::encode()
    // blanks it before the text for the file is made.
    visit("fwallPass", &Options::fwallPass);
    visit("fwallPort", &Options::fwallPort);
    visit("fwallType", &Options::fwallType);
    visit("fwallDefault", &Options::fwallDefault);
    visit("fwallSecurity", &Options::fwallSecurity);
    visit("fwallResolve", &Options::fwallResolve);
    visit("fwallLower", &Options::fwallLower);
    visit("fwallDelimiter", &Options::fwallDelimiter);
    visit("pasvDefault", &Options::pasvDefault);
    visit("fwallNoSaveUser", &Options::fwallNoSaveUser);
    visit("viewerName", &Options::viewerName);
    visit("saveWinPos", &Options::saveWinPos);
    visit("regType", &Options::regType);
    visit("encryptAllSettings", &Options::encryptAllSettings);
    visit("debugConsole", &Options::debugConsole);
    visit("suppressSave", &Options::suppressSave);
    visit("autoRefreshFileList", &Options::autoRefreshFileList);
    visit("removeOldLog", &Options::removeOldLog);
    visit("abortOnListError", &Options::abortOnListError);
    visit("vaxSemicolon", &Options::vaxSemicolon);
    visit("sortSave", &Options::sortSave);
    visit("sortLocalFile", &Options::sortLocalFile);
    visit("sortLocalDir", &Options::sortLocalDir);
    visit("sortRemoteFile", &Options::sortRemoteFile);
    visit("sortRemoteDir", &Options::sortRemoteDir);
    visit("listReport", &Options::listReport);
    visit("filterStr", &Options::filterStr);
    visit("findMode", &Options::findMode);
    // Holds whole host records, so it takes the HostSetting overloads below instead of the
    // RecordCoding templates.
    visit("history", &Options::history);
    visit("localWidth", &Options::localWidth);
    visit("taskHeight", &Options::taskHeight);
    visit("localTabWidth", &Options::localTabWidth);
    visit("remoteTabWidth", &Options::remoteTabWidth);
    visit("soundConnect", &Options::soundConnect);
    visit("soundTransfer", &Options::soundTransfer);
    visit("soundError", &Options::soundError);
    visit("soundConnectPath", &Options::soundConnectPath);
    visit("soundTransferPath", &Options::soundTransferPath);
    visit("soundErrorPath", &Options::soundErrorPath);
    visit("winPosX", &Options::winPosX);
    visit("winPosY", &Options::winPosY);
    visit("winWidth", &Options::winWidth);
    visit("winHeight", &Options::winHeight);
    visit("sizing", &Options::sizing);
    visit("hostDlgSize", &Options::hostDlgSize);
    visit("bmarkDlgSize", &Options::bmarkDlgSize);
    visit("mirrorDlgSize", &Options::mirrorDlgSize);
    visit("listLogFont", &Options::listLogFont);
}

// The history takes a list only when every element is an object; each entry then decodes tolerantly.
void readField(const nlohmann::json& object, const char* key, std::vector<HostSetting>& field) {
    auto value = object.find(key);
    // A missing key or a value that is no array leaves the field as it was, which in fromJson()
    // means its default.
    if (value == object.end() || !value->is_array()) return;
    std::vector<HostSetting> list;
    for (const auto& element : *value) {
        // One wrong element rejects the whole list: with an object, a number and an object, the
        // first is decoded and then thrown away with the local list. The test also keeps
        // HostSetting::fromJson() from throwing, as it does for a value that is not an object.
        if (!element.is_object()) return;
        list.push_back(HostSetting::fromJson(element));
    }
    // An empty array gets here too and replaces the field with an empty list.
    field = std::move(list);
}

// For a list of host settings both overloads fit equally well and the compiler prefers the
// non-template one, so this takes the remaining types. writeField() and sameField() are paired the
// same way.
template <class T> void readField(const nlohmann::json& object, const char* key, T& field) {
    RecordCoding::read(object, key, field);
}

nlohmann::json writeField(const std::vector<HostSetting>& field) {
    // Starting from an explicit array makes an empty list come out as [] and not null, which
    // readField() would refuse as no array.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& setting : field)
        list.push_back(setting.toJson());
    return list;
}

template <class T> nlohmann::json writeField(const T& field) {
    return RecordCoding::write(field);
}

bool sameField(const std::vector<HostSetting>& a, const std::vector<HostSetting>& b) {
    // Order counts: the same hosts in another sequence make the options unequal.
    return a == b;
}

template <class T> bool sameField(const T& a, const T& b) {
    return RecordCoding::same(a, b);
}

} // namespace

// The first matching pattern decides, so the order of the patterns does not affect the result;
// with no patterns no name is ASCII.
bool Options::isAscii(const std::string& name) const {
    for (const auto& pattern : asciiExt)
        if (Wildcard::match(pattern, name)) return true;
    return false;
}

Options Options::fromJson(const nlohmann::json& value) {
    if (!value.is_object()) throw RecordDecodeError("options are not a JSON object");
    // Starts from the defaults, and each field is then read by itself, so a history that is
    // refused does not stop the other options from loading.
    Options options;
    forEachField([&](const char* key, auto member) { readField(value, key, options.*member); });
    return options;
}

nlohmann::json Options::toJson() const {
    nlohmann::json object = nlohmann::json::object();
    // The JSON object sorts its keys, so the order of the visits does not show in the output.
    forEachField([&](const char* key, auto member) { object[key] = writeField(this->*member); });
    return object;
}

bool operator==(const Options& a, const Options& b) {
    bool equal = true;
    // forEachField() cannot be stopped early, but once a difference is found the && skips the
    // remaining comparisons, which spares comparing a long history.
    forEachField([&](const char*, auto member) { equal = equal && sameField(a.*member, b.*member); });
    return equal;
}

} // namespace qarvo
