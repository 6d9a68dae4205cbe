#pragma once
// Settings for the settings-file tests: every host field and every option that a settings file
// carries is set away from its default, so a lost, misnamed or mistyped value shows up.
#include "SampleHostSetting.h"
#include "Settings/HostNode.h"
#include "Settings/Options.h"

#include <map>
#include <string>
#include <vector>

namespace qarvo::test {

inline Options everyOptionChanged() {
    Options o;
    o.userMailAdrs = "me@example.org";
    o.transMode = "A";
    o.asciiExt = {"*.txt", "*.日本"};
    o.rmEOF = true;
    o.saveTimeStamp = false;
    o.markAsInternet = false;
    o.fnameCnv = 2;
    o.timeOut = 30;
    o.defaultLocalPath = "/home/u";
    o.defAttrList = {"644", "755"};
    o.folderAttr = true;
    o.folderAttrNum = 755;
    o.localKanjiCode = 3;
    o.upExistMode = 2;
    o.existMode = 1;
    o.mirrorNoTrn = {"*.o", "*.tmp"};
    o.mirrorNoDel = {"keep*"};
    o.mirrorFnameCnv = true;
    o.mirUpDelNotify = false;
    o.mirDownDelNotify = false;
    o.mirrorNoTransferContents = true;
    o.recvMode = 2;
    o.sendMode = 0;
    o.moveMode = 2;
    o.dclickOpen = false;
    o.dotFile = false;
    o.dispIgnoreHide = true;
    o.dispDrives = true;
    o.dispFileIcon = true;
    o.dispTimeSeconds = true;
    o.dispPermissionsNumber = true;
    o.listFontName = "Osaka Mono";
    o.listFontSize = 12.0;
    o.listLogFont = "-16 0 0 0 700 1 0 0 128 0 0 0 0 Osaka Mono";
    o.connectOnStart = false;
    o.connectAndSet = false;
    o.rasClose = true;
    o.rasCloseNotify = false;
    o.fileHist = 7;
    o.quickAnonymous = false;
    o.passToHist = false;
    o.sendQuit = true;
    o.noRasControl = true;
    o.makeAllDir = false;
    o.upnpEnabled = true;
    o.fwallHost = "proxy.example.org";
    o.fwallUser = "proxyuser";
    o.fwallPass = "proxy pass ＠";
    o.fwallPort = 1080;
    o.fwallType = 7;
    o.fwallDefault = true;
    o.fwallSecurity = 2;
    o.fwallResolve = true;
    o.fwallLower = true;
    o.fwallDelimiter = "#";
    o.pasvDefault = false;
    o.fwallNoSaveUser = false;
    o.viewerName = {"/usr/bin/less", "vi -R", "emacs"};
    o.saveWinPos = true;
    o.regType = 1;
    o.encryptAllSettings = false;
    o.debugConsole = true;
    o.suppressSave = false;
    o.autoRefreshFileList = false;
    o.removeOldLog = true;
    o.abortOnListError = false;
    o.vaxSemicolon = true;
    o.sortSave = true;
    o.sortLocalFile = 1;
    o.sortLocalDir = 2;
    o.sortRemoteFile = 3;
    o.sortRemoteDir = 255;
    o.listReport = false;
    o.findMode = 1;
    o.localWidth = 400;
    o.taskHeight = 120;
    o.localTabWidth = {200, 100, 61, 38};
    o.remoteTabWidth = {151, 121, 61, 38, 61, -5};
    o.winPosX = 10;
    o.winPosY = -20;
    o.winWidth = 800;
    o.winHeight = 600;
    o.sizing = 3;
    o.hostDlgSize = {300, 200};
    o.bmarkDlgSize = {310, 210};
    o.mirrorDlgSize = {320, 220};
    return o;
}

// A tree with groups at two depths, a host inside, an anonymous host, a host equal to the default
// but for its name; the default host and two history entries; a password for every record.
struct SampleSettings {
    std::vector<HostNode> nodes;
    HostSetting defaultSetting;
    Options options;
    std::map<std::string, std::string> passwords;
};

inline SampleSettings sampleSettings() {
    SampleSettings s;
    s.defaultSetting = everyHostFieldChanged();
    HostSetting plain = s.defaultSetting;
    plain.id = HostSetting().id;
    plain.hostName = "plain";
    // A value a host key lacks is the default host's, and an empty text reads as missing: a host
    // can differ from its default host only in values that are not empty.
    HostSetting other = s.defaultSetting;
    other.id = HostSetting().id;
    other.hostName = "他のホスト";
    other.hostAdrs = "other.example.com";
    other.localInitDir = "/srv";
    other.sortRemoteDir = 3;
    other.transferErrorMode = 1;
    other.kanjiCode = KanjiCode::noConversion;
    other.hostType = HostType::auto_;
    other.pasv = true;
    other.port = 21;
    other.sshProtocol = HostSetting::protocolSFTP;
    other.tunnel = false;
    other.tunnelPort = 22;
    other.bookMark = {"one"};
    HostSetting anonymous = s.defaultSetting;
    anonymous.id = HostSetting().id;
    anonymous.hostName = "anon";
    anonymous.anonymous = true;
    anonymous.lastDir = false;
    anonymous.bookMark = {"anon mark"};
    s.nodes = {
        HostNode::group("Work", {HostNode::host(plain), HostNode::group("Inner", {HostNode::host(other)})}),
        HostNode::host(anonymous),
        HostNode::group("Empty"),
    };
    s.options = everyOptionChanged();
    HostSetting first = everyHostFieldChanged();
    first.id = "history:" + HostSetting().id;
    first.transferType = 2;
    first.hostName.clear(); // a history key carries no name, flag of anonymity, last folder or bookmarks
    first.lastDir = false;
    first.bookMark.clear();
    HostSetting second;
    second.id = "history:" + HostSetting().id;
    second.hostAdrs = "history.example.com";
    second.localInitDir = "/tmp";
    s.options.history = {first, second};
    s.passwords = {{s.defaultSetting.id, "default pw"},
                   {plain.id, "パスワード"},
                   {other.id, ""},
                   {first.id, "first"},
                   {second.id, "second\\pw"}};
    return s;
}

} // namespace qarvo::test
