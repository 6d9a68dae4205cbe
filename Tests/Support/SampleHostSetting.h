/*
 * Builds one setting by assigning its fields one after another and returns it by value, so each
 * caller may alter its own copy. The assignments are written by hand: a field added to the setting
 * later keeps its default here, and escapes the tests, until it gets a line too.
 */
#pragma once
// A host setting with every field a settings file carries set away from its default, shared by the
// settings and settings-file tests, so a lost, misnamed or mistyped value shows up.
#include "Settings/HostSetting.h"

namespace qarvo::test {

inline HostSetting everyHostFieldChanged() {
    HostSetting h;
    // Non-ASCII letters, spaces and a backslash in one value: a wrong encoding or unbalanced
    // escaping changes it.
    h.hostName = "既定 \\ host";
    h.hostAdrs = "ftp.example.org";
    // Holds an equals sign, so splitting a key from its value at the wrong one cuts the name.
    h.userName = "user=name";
    h.localInitDir = "/home/u/下り";
    h.remoteInitDir = "/pub";
    h.lastDir = true;
    h.fireWall = true;
    h.pasv = false;
    h.syncMove = true;
    h.port = 2121;
    h.account = "acct";
    h.timeZone = -7;
    h.security = 4;
    // A line break inside the value, which a line-based format has to escape to keep it whole.
    h.initCmd = "SITE UMASK 022\r\nPWD";
    h.kanjiCode = KanjiCode::euc;
    h.kanaCnv = false;
    h.nameKanjiCode = KanjiCode::utf8hfsx;
    h.nameKanaCnv = true;
    h.listCmdOnly = false;
    h.useMLSD = false;
    h.useNLST_R = false;
    h.noFullPath = true;
    h.chmodCmd = "SITE CHMOD2";
    h.hostType = HostType::tandem;
    h.lsName = "-la";
    h.useNoEncryption = false;
    h.useFTPES = false;
    h.useFTPIS = false;
    h.maxThreadCount = 4;
    h.reuseCmdSkt = false;
    h.noPasvAdrs = true;
    h.noopInterval = 0;
    h.transferErrorMode = 2;
    h.transferErrorReconnect = false;
    // Two entries, so that a lost separator or a changed order shows.
    h.bookMark = {"W /a <> /b", "H /c"};
    h.sortLocalFile = 1;
    h.sortLocalDir = 129;
    h.sortRemoteFile = 2;
    h.sortRemoteDir = 0;
    h.dialup = true;
    h.dialupAlways = true;
    h.dialupNotify = false;
    h.dialEntry = "modem";
    h.useSFTP = false;
    h.sshProtocol = HostSetting::protocolSCP;
    h.sshKeyFile = "~/.ssh/id";
    h.vpn = true;
    h.vpnAlways = true;
    h.vpnNotify = false;
    h.vpnEntry = "office";
    h.vpnDisconnect = true;
    h.tunnel = true;
    h.tunnelHost = "jump";
    h.tunnelPort = 2222;
    h.tunnelUser = "me";
    h.tunnelKeyFile = "~/.ssh/jump";
    return h;
}

} // namespace qarvo::test
