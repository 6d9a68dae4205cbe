#include "SSH/SSHMaster.h"

#include "Platform/AppPaths.h"
#include "Session/FTPError.h"
#include "Settings/AppLanguage.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <filesystem>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qarvo {
namespace {

namespace fs = std::filesystem;

constexpr double controlWait = 10;

struct MasterRegistry {
    std::mutex lock;
    SSHMaster::Registry masters;
    int pathCounter = 0;
};

MasterRegistry& registry() {
    static MasterRegistry shared;
    return shared;
}

// Whole seconds, at least 5; a time-out that is no finite number counts as the least.
long connectTimeout(double timeout) {
    if (!std::isfinite(timeout) || timeout < 5) return 5;
    return static_cast<long>(std::min(timeout, 1e6));
}

double atLeast(double timeout, double least) {
    return std::isfinite(timeout) ? std::max(timeout, least) : least;
}

std::vector<std::string> extraWords() {
    std::vector<std::string> words;
    const char* extra = std::getenv("QARVO_SSH_EXTRA");
    if (!extra) return words;
    std::istringstream in{std::string(extra)};
    std::string piece;
    while (std::getline(in, piece, ' '))
        if (!piece.empty()) words.push_back(piece);
    return words;
}

std::string expandHome(const std::string& path) {
    if (path == "~") return AppPaths::home().string();
    if (path.rfind("~/", 0) == 0) return (AppPaths::home() / path.substr(2)).string();
    return path;
}

bool fileExists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

void removeFile(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// The socket folder lives in the private temporary folder: a shared /tmp would let another local
// user put a socket of theirs where a master of ours is expected.
std::string newControlPath(const std::string& host, int counter) {
    try {
        const fs::path folder = AppPaths::privateTempFolder() / "qarvo-ssh";
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), folder.string());
        return (folder / (std::to_string(::getpid()) + "-" + std::to_string(counter))).string();
    } catch (const std::system_error& e) {
        const std::string reason = e.what();
        throw FTPError(L("ホスト " + host + " に接続できません. (" + reason + ")",
                         "Cannot connect to host " + host + ". (" + reason + ")"));
    }
}

FTPError tunnelError(const std::string& explanation) {
    return FTPError(L("SSH トンネルを開けません. (" + explanation + ")",
                      "Cannot open the SSH tunnel. (" + explanation + ")"));
}

SSHPromptHandler neverAnswer() {
    return [](const SSHPrompt&) { return std::nullopt; };
}

} // namespace

SSHMaster::SSHMaster(std::string host, int port, std::string user, std::string keyFile,
                     std::string controlPath)
    : host_(std::move(host)), port_(port), user_(std::move(user)), keyFile_(std::move(keyFile)),
      controlPath_(std::move(controlPath)) {}

std::string SSHMaster::registryKey(const std::string& host, int port, const std::string& user,
                                   const std::string& keyFile) {
    return user + "@" + host + ":" + std::to_string(port) + "|" + keyFile;
}

void SSHMaster::checkName(const std::string& name, bool isHost) {
    const bool unsafe =
        (!name.empty() && name[0] == '-') ||
        std::any_of(name.begin(), name.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
    if (!unsafe) return;
    if (isHost)
        throw FTPError(
            L("ホスト名 \"" + name + "\" は使えません.", "The host name \"" + name + "\" cannot be used."));
    throw FTPError(
        L("ユーザー名 \"" + name + "\" は使えません.", "The user name \"" + name + "\" cannot be used."));
}

std::shared_ptr<SSHMaster> SSHMaster::sharedMaster(const std::string& host, int port, const std::string& user,
                                                   const std::string& keyFile, double timeout,
                                                   SSHPromptHandler prompt, LogHandler log,
                                                   const LoginWatch& watch) {
    checkName(host, true);
    checkName(user, false);
    const std::string key = registryKey(host, port, user, keyFile);
    auto& shared = registry();
    std::shared_ptr<SSHMaster> found;
    {
        std::lock_guard guard(shared.lock);
        if (auto it = shared.masters.find(key); it != shared.masters.end()) {
            found = it->second;
            ++found->refCount_;
        }
    }
    if (found) {
        if (found->check()) return found;
        std::lock_guard guard(shared.lock);
        --found->refCount_;
        // Another session may have registered a live master under the key meanwhile.
        if (auto it = shared.masters.find(key); it != shared.masters.end() && it->second == found)
            shared.masters.erase(it);
    }
    int counter;
    {
        std::lock_guard guard(shared.lock);
        counter = ++shared.pathCounter;
    }
    const std::string controlPath = newControlPath(host, counter);
    removeFile(controlPath);
    auto master = std::make_shared<SSHMaster>(host, port, user, keyFile, controlPath);
    master->start(timeout, std::move(prompt), std::move(log), watch);
    std::lock_guard guard(shared.lock);
    master->refCount_ = 1;
    shared.masters[key] = master;
    return master;
}

void SSHMaster::release(const std::shared_ptr<SSHMaster>& master) {
    if (!master) return;
    auto& shared = registry();
    {
        std::lock_guard guard(shared.lock);
        if (--master->refCount_ > 0) return;
        shared.masters = registryWithout(shared.masters, master);
    }
    master->stop();
}

void SSHMaster::stopAll() {
    auto& shared = registry();
    Registry taken;
    {
        std::lock_guard guard(shared.lock);
        taken.swap(shared.masters);
    }
    for (auto& [key, master] : taken)
        master->stop();
}

SSHMaster::Registry SSHMaster::registryWithout(const Registry& registry,
                                               const std::shared_ptr<SSHMaster>& master) {
    Registry rest;
    for (const auto& [key, value] : registry)
        if (value != master) rest.emplace(key, value);
    return rest;
}

std::shared_ptr<SSHMaster> SSHMaster::registered(const std::string& key) {
    auto& shared = registry();
    std::lock_guard guard(shared.lock);
    auto it = shared.masters.find(key);
    return it == shared.masters.end() ? nullptr : it->second;
}

int SSHMaster::refCount() const {
    std::lock_guard guard(registry().lock);
    return refCount_;
}

std::optional<int> SSHMaster::forwardPort() const {
    std::lock_guard guard(forwardLock_);
    return forwardPort_;
}

int SSHMaster::freeLocalPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

std::vector<std::string> SSHMaster::arguments(bool forMaster, double timeout) const {
    std::vector<std::string> args{"-p", std::to_string(port_),
                                  "-o", "ServerAliveInterval=30",
                                  "-o", "ConnectTimeout=" + std::to_string(connectTimeout(timeout))};
    if (!user_.empty()) args.insert(args.end(), {"-l", user_});
    if (!keyFile_.empty()) args.insert(args.end(), {"-i", expandHome(keyFile_)});
    for (auto& word : extraWords())
        args.push_back(std::move(word));
    if (forMaster)
        args.insert(args.end(), {"-o", "ControlMaster=yes", "-o", "ControlPersist=4h", "-o",
                                 "ControlPath=" + controlPath_, "-o", "NumberOfPasswordPrompts=3"});
    else
        args.insert(args.end(),
                    {"-o", "ControlMaster=no", "-o", "ControlPath=" + controlPath_, "-o", "BatchMode=yes"});
    return args;
}

void SSHMaster::start(double timeout, SSHPromptHandler prompt, LogHandler log, const LoginWatch& watch) {
    auto args = arguments(true, timeout);
    args.insert(args.end(), {"-f", "-N", "-e", "none", "--", host_});
    auto process = SSHProcess::start(args, std::nullopt, std::move(prompt), std::move(log));
    process->closeInput();
    if (watch) watch(process);
    const auto status = process->waitExit(std::nullopt);
    if (watch) watch(nullptr);
    if (status == 0 && fileExists(controlPath_)) return;
    const std::string reason = process->lastError();
    throw FTPError(L("ホスト " + host_ + " に接続できません. (" + reason + ")",
                     "Cannot connect to host " + host_ + ". (" + reason + ")"));
}

std::shared_ptr<SSHProcess> SSHMaster::spawnClient(const std::optional<std::string>& subsystem,
                                                   const std::optional<Bytes>& command, LogHandler log,
                                                   double timeout) {
    auto args = arguments(false, timeout);
    args.insert(args.end(), {"-e", "none", "-T"});
    if (subsystem)
        args.insert(args.end(), {"-s", "--", host_, *subsystem});
    else
        args.insert(args.end(), {"--", host_});
    return SSHProcess::start(args, subsystem ? std::nullopt : command, neverAnswer(), std::move(log));
}

std::vector<std::string> SSHMaster::controlCommand(const std::string& operation,
                                                   const std::vector<std::string>& extra) const {
    std::vector<std::string> args{"-o", "ControlPath=" + controlPath_, "-O", operation};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"--", host_});
    return args;
}

// Runs a control command and waits for it; none when it could not start or did not end in time.
std::optional<int> SSHMaster::runControlCommand(const std::vector<std::string>& arguments,
                                                double wait) const {
    try {
        auto process = SSHProcess::start(arguments, std::nullopt, neverAnswer(), nullptr);
        process->closeInput();
        return process->waitExit(wait);
    } catch (const FTPError&) {
        return std::nullopt;
    }
}

bool SSHMaster::check() {
    if (!fileExists(controlPath_)) return false;
    return runControlCommand(controlCommand("check"), controlWait) == 0;
}

int SSHMaster::openForward(double timeout) {
    std::lock_guard guard(forwardLock_);
    if (forwardPort_) {
        ++forwardUsers_;
        return *forwardPort_;
    }
    int port = freeLocalPort();
    if (port == 0) throw tunnelError("");
    const double wait = atLeast(timeout, controlWait);
    std::string explanation;
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto process =
            SSHProcess::start(controlCommand("forward", {"-D", "127.0.0.1:" + std::to_string(port)}),
                              std::nullopt, neverAnswer(), nullptr);
        process->closeInput();
        if (process->waitExit(wait) == 0) {
            forwardPort_ = port;
            forwardUsers_ = 1;
            return port;
        }
        explanation = process->lastError();
        if (attempt == 2 || (port = freeLocalPort()) == 0) break;
    }
    throw tunnelError(explanation);
}

void SSHMaster::releaseForward() {
    std::lock_guard guard(forwardLock_);
    if (!forwardPort_ || --forwardUsers_ > 0) return;
    runControlCommand(controlCommand("cancel", {"-D", "127.0.0.1:" + std::to_string(*forwardPort_)}),
                      controlWait);
    forwardPort_.reset();
    forwardUsers_ = 0;
}

void SSHMaster::stop() {
    runControlCommand(controlCommand("exit"), controlWait);
    removeFile(controlPath_);
}

} // namespace qarvo
