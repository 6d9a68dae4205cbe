// The SSH side of a session (SFTP, SCP and the jump-host tunnel). Until that side exists every
// path here fails with one clear message, and the queries answer "unknown".
#include "FTP/FTPClient.h"
#include "FTP/FTPError.h"
#include "Settings/AppLanguage.h"

namespace qarvo {
namespace {

[[noreturn]] void sshUnavailable() {
    throw FTPError(L("SSH (SFTP / SCP) はまだ使えません.", "SSH (SFTP / SCP) is not available yet."));
}

} // namespace

int FTPClient::connectSSH(const std::string&, bool, bool) {
    sshUnavailable();
}
void FTPClient::openTunnel() {
    sshUnavailable();
}
void FTPClient::releaseTunnel() noexcept {
    tunnelMaster.reset();
}
std::shared_ptr<SSHRemote> FTPClient::requireSSH() {
    sshUnavailable();
}
void FTPClient::changeDirectorySSH(const std::string&) {
    sshUnavailable();
}
FTPReply FTPClient::remoteShellCommand(const std::string&) {
    sshUnavailable();
}
void FTPClient::makeDirectorySSH(const std::string&) {
    sshUnavailable();
}
void FTPClient::removeDirectorySSH(const std::string&) {
    sshUnavailable();
}
void FTPClient::deleteFileSSH(const std::string&) {
    sshUnavailable();
}
void FTPClient::renameSSH(const std::string&, const std::string&) {
    sshUnavailable();
}
void FTPClient::chmodSSH(const std::string&, int) {
    sshUnavailable();
}
std::optional<std::int64_t> FTPClient::sizeSSH(const std::string&) {
    return std::nullopt;
}
std::optional<FTPClient::Date> FTPClient::modificationTimeSSH(const std::string&) {
    return std::nullopt;
}
bool FTPClient::setModificationTimeSSH(const std::string&, Date) {
    return false;
}
void FTPClient::closeSSH() noexcept {}
void FTPClient::cancelSSH() noexcept {}

} // namespace qarvo
