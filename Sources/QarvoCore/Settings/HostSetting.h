#pragma once
// Everything known about one host: identity, address, login, folders, connection flags, text
// codes, listing commands, TLS modes, workers, saved sorts, bookmarks, dial-up/VPN and SSH. A plain
// value: copies are independent.
#include "Settings/HostType.h"
#include "Settings/KanjiCode.h"
#include "Settings/UUID.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qarvo {

struct HostSetting {
    static constexpr std::int64_t protocolAuto = 0;
    static constexpr std::int64_t protocolSFTP = 1;
    static constexpr std::int64_t protocolSCP = 2;
    static constexpr std::int64_t protocolFTP = 3;
    static inline const std::string defaultChmod = "SITE CHMOD";
    static inline const std::string defaultLsOption = "-alL";
    // The system time zone's current offset from GMT in whole hours, truncated toward zero.
    static std::int64_t defaultTimeZone();

    std::string id = UUID::make();
    std::string hostName;
    std::string hostAdrs;
    std::string userName;
    bool anonymous = false;
    std::string localInitDir;
    std::string remoteInitDir;
    bool lastDir = false;
    bool fireWall = false;
    bool pasv = true;
    bool syncMove = false;
    std::int64_t port = 21;
    std::string account;
    std::int64_t timeZone = defaultTimeZone();
    std::int64_t security = 1;
    std::string initCmd;
    KanjiCode kanjiCode = KanjiCode::noConversion;
    bool kanaCnv = true;
    KanjiCode nameKanjiCode = KanjiCode::noConversion;
    bool nameKanaCnv = false;
    bool listCmdOnly = true;
    bool useMLSD = true;
    bool useNLST_R = true;
    bool noFullPath = false;
    std::string chmodCmd = defaultChmod;
    HostType hostType = HostType::auto_;
    std::string lsName = defaultLsOption;
    bool useNoEncryption = true;
    bool useFTPES = true;
    bool useFTPIS = true;
    std::int64_t maxThreadCount = 1;
    bool reuseCmdSkt = true;
    bool noPasvAdrs = false;
    std::int64_t noopInterval = 60;
    std::int64_t transferErrorMode = 0;
    bool transferErrorReconnect = true;
    std::vector<std::string> bookMark;
    std::int64_t sortLocalFile = 255;
    std::int64_t sortLocalDir = 255;
    std::int64_t sortRemoteFile = 255;
    std::int64_t sortRemoteDir = 255;
    bool dialup = false;
    bool dialupAlways = false;
    bool dialupNotify = true;
    std::string dialEntry;
    bool useSFTP = true;
    std::int64_t transferType = 0;
    std::int64_t sshProtocol = protocolAuto;
    std::string sshKeyFile;
    bool vpn = false;
    bool vpnAlways = false;
    bool vpnNotify = true;
    std::string vpnEntry;
    bool vpnDisconnect = false;
    bool tunnel = false;
    std::string tunnelHost;
    std::int64_t tunnelPort = 22;
    std::string tunnelUser;
    std::string tunnelKeyFile;

    // sshProtocol is SFTP or SCP.
    bool usesSSH() const;
    // An FTP host reached through a jump host that is actually named.
    bool usesTunnel() const;
    // The port for ssh: a configured 21 means the SSH default 22.
    std::int64_t sshPort() const;
    // The port a connection of this host's protocol uses.
    std::int64_t effectivePort() const;
    // hostName, or hostAdrs when there is no name.
    std::string displayName() const;

    // Reads each field on its own; a missing or mistyped value keeps that field's default.
    // Throws RecordDecodeError only when the value is not an object.
    static HostSetting fromJson(const nlohmann::json& value);
    // All 59 fields, defaults included.
    nlohmann::json toJson() const;

    friend bool operator==(const HostSetting& a, const HostSetting& b);
};

} // namespace qarvo
