#pragma once
// The global options: transfer and mirror rules, display choices, start-up and dial-up behaviour,
// the firewall or proxy, window geometry, sort and filter state and the connection history. A plain
// value: copies are independent; the process-wide current value lives in OptionStore.
#include "Settings/HostSetting.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qarvo {

struct Options {
    // The password of an anonymous login when the user has given no address of their own.
    static inline const std::string placeholderMailAddress = "anonymous@example.com";

    std::string userMailAdrs = placeholderMailAddress;
    std::string transMode = "X";
    std::vector<std::string> asciiExt = {
        "*.txt", "*.html", "*.htm",        "*.cgi",   "*.pl",  "*.js",    "*.vbs",  "*.css",
        "*.rss", "*.rdf",  "*.xml",        "*.xhtml", "*.xht", "*.shtml", "*.shtm", "*.sh",
        "*.py",  "*.rb",   "*.properties", "*.sql",   "*.asp", "*.aspx",  "*.php",  "*.htaccess",
    };
    bool rmEOF = false;
    bool saveTimeStamp = true;
    bool markAsInternet = true;
    std::int64_t fnameCnv = 0;
    std::int64_t timeOut = 90;
    std::string defaultLocalPath;
    std::vector<std::string> defAttrList;
    bool folderAttr = false;
    std::int64_t folderAttrNum = 777;
    std::int64_t localKanjiCode = 0;
    std::int64_t upExistMode = 0;
    std::int64_t existMode = 0;
    std::vector<std::string> mirrorNoTrn = {"*.bak"};
    std::vector<std::string> mirrorNoDel;
    bool mirrorFnameCnv = false;
    bool mirUpDelNotify = true;
    bool mirDownDelNotify = true;
    bool mirrorNoTransferContents = false;
    std::int64_t recvMode = 1;
    std::int64_t sendMode = 1;
    std::int64_t moveMode = 1;
    bool dclickOpen = true;
    bool dotFile = true;
    bool dispIgnoreHide = false;
    bool dispDrives = false;
    bool dispFileIcon = false;
    bool dispTimeSeconds = false;
    bool dispPermissionsNumber = false;
    std::string listFontName;
    double listFontSize = 0.0;
    bool connectOnStart = true;
    bool connectAndSet = true;
    bool rasClose = false;
    bool rasCloseNotify = true;
    std::int64_t fileHist = 5;
    bool quickAnonymous = true;
    bool passToHist = true;
    bool sendQuit = false;
    bool noRasControl = false;
    bool makeAllDir = true;
    bool upnpEnabled = false;
    std::string fwallHost;
    std::string fwallUser;
    std::string fwallPass;
    std::int64_t fwallPort = 21;
    std::int64_t fwallType = 1;
    bool fwallDefault = false;
    std::int64_t fwallSecurity = 1;
    bool fwallResolve = false;
    bool fwallLower = false;
    std::string fwallDelimiter = "@";
    bool pasvDefault = true;
    bool fwallNoSaveUser = false;
    std::vector<std::string> viewerName = {"", "", ""};
    bool saveWinPos = false;
    std::int64_t regType = 0;
    bool encryptAllSettings = false;
    bool debugConsole = false;
    bool suppressSave = false;
    bool autoRefreshFileList = true;
    bool removeOldLog = false;
    bool abortOnListError = true;
    bool vaxSemicolon = false;
    bool sortSave = false;
    std::int64_t sortLocalFile = 0;
    std::int64_t sortLocalDir = 0;
    std::int64_t sortRemoteFile = 0;
    std::int64_t sortRemoteDir = 0;
    bool listReport = true;
    std::string filterStr = "*";
    std::int64_t findMode = 0;
    std::vector<HostSetting> history;
    std::int64_t localWidth = 389;
    std::int64_t taskHeight = 100;
    std::vector<std::int64_t> localTabWidth = {150, 120, 60, 37};
    std::vector<std::int64_t> remoteTabWidth = {150, 120, 60, 37, 60, 60};
    bool soundConnect = false;
    bool soundTransfer = false;
    bool soundError = false;
    std::string soundConnectPath;
    std::string soundTransferPath;
    std::string soundErrorPath;
    std::int64_t winPosX = -2147483648LL; // the smallest 32-bit integer: "no position saved"
    std::int64_t winPosY = 0;
    std::int64_t winWidth = 790;
    std::int64_t winHeight = 513;
    std::int64_t sizing = 9;
    std::vector<std::int64_t> hostDlgSize = {-1, -1};
    std::vector<std::int64_t> bmarkDlgSize = {-1, -1};
    std::vector<std::int64_t> mirrorDlgSize = {-1, -1};
    std::string listLogFont;

    // True when a pattern of asciiExt matches the file name (the automatic transfer mode's test).
    bool isAscii(const std::string& name) const;

    // Reads each field on its own; a missing or mistyped value keeps that field's default.
    // Throws RecordDecodeError only when the value is not an object.
    static Options fromJson(const nlohmann::json& value);
    // All 94 fields.
    nlohmann::json toJson() const;

    friend bool operator==(const Options& a, const Options& b);
};

} // namespace qarvo
