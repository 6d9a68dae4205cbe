#include "SSH/SSHMaster.h"

#include "Platform/AppPaths.h"
#include "SSH/SSHControlSocket.h"
#include "Session/FTPError.h"
#include "Settings/AppLanguage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qarvo {
namespace {

namespace fs = std::filesystem;

constexpr double controlWait = 10;
// How long a master outlives its last client; our own connection to it (keepAlive_) keeps
// it while the application runs.
const std::string controlPersist = "2m";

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

// A login gets twice the connection time-out: ssh's ConnectTimeout covers only reaching the
// server, and one that stalls in the key exchange or the authentication must not hang the session.
double loginLimit(double timeout) {
    return 2.0 * static_cast<double>(connectTimeout(timeout));
}

// The exit status of the logging-in ssh, or none when it made no progress for the limit (the
// time a question waits for the user not counted); it is ended then.
std::optional<int> waitForLogin(SSHProcess& process, double limit) {
    for (;;) {
        if (auto status = process.waitExit(0.25)) return status;
        if (process.secondsSinceAnswer().value_or(0) > limit) {
            process.terminate();
            process.waitExit(2.0);
            return std::nullopt;
        }
    }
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

// ssh binds the control socket under a temporary name, the path plus "." and 16 characters,
// before it renames it into place.
constexpr std::size_t controlSocketSuffix = 17;

// The socket folder lives in the private temporary folder: a shared /tmp would let another local
// user put a socket of theirs where a master of ours is expected, or reach the jump host's SOCKS
// forward through ours.
std::string newSocketPath(const std::string& host, const std::string& name) {
    try {
        const fs::path folder = AppPaths::privateSocketFolder(std::string("qarvo-ssh/").size() + name.size() +
                                                              controlSocketSuffix) /
                                "qarvo-ssh";
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), folder.string());
        return (folder / name).string();
    } catch (const std::system_error& e) {
        const std::string reason = e.what();
        throw FTPError(L("ホスト " + host + " に接続できません. (" + reason + ")",
                         "Cannot connect to host " + host + ". (" + reason + ")"));
    }
}

bool refusedIn(const std::string& name, std::string_view refused) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || refused.find(static_cast<char>(c)) != std::string_view::npos)
            return true;
        if ((c == ' ' || c == '\t') && i + 1 < name.size() && name[i + 1] == '-') return true;
    }
    return !name.empty() && name[0] == '-';
}

// What OpenSSH refuses in user@host, so that no name reaches a shell or an option parser of ssh
// (ProxyCommand, Match exec) as anything but a name. "@", "\\" and non-ASCII stay usable in
// user names; host names take no white space either.
bool refusedName(const std::string& name, bool isHost) {
    return isHost ? refusedIn(name, "'`\"$\\;&<>|(){} \t") : refusedIn(name, "'`\";&<>|(){}");
}

} // namespace

SSHMaster::SSHMaster(std::string host, int port, std::string user, std::string keyFile,
                     std::string controlPath, std::string socksPath)
    : host_(std::move(host)), port_(port), user_(std::move(user)), keyFile_(std::move(keyFile)),
      controlPath_(std::move(controlPath)), socksPath_(std::move(socksPath)) {}

std::string SSHMaster::registryKey(const std::string& host, int port, const std::string& user,
                                   const std::string& keyFile, bool socksTunnel) {
    return user + "@" + host + ":" + std::to_string(port) + "|" + keyFile + (socksTunnel ? "|socks" : "");
}

void SSHMaster::checkName(const std::string& name, bool isHost) {
    if (!refusedName(name, isHost)) return;
    if (isHost)
        throw FTPError(
            L("ホスト名 \"" + name + "\" は使えません.", "The host name \"" + name + "\" cannot be used."));
    throw FTPError(
        L("ユーザー名 \"" + name + "\" は使えません.", "The user name \"" + name + "\" cannot be used."));
}

std::shared_ptr<SSHMaster> SSHMaster::sharedMaster(const std::string& host, int port, const std::string& user,
                                                   const std::string& keyFile, double timeout,
                                                   SSHPromptHandler prompt, LogHandler log,
                                                   const LoginWatch& watch, bool socksTunnel) {
    checkName(host, true);
    checkName(user, false);
    const std::string key = registryKey(host, port, user, keyFile, socksTunnel);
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
    const std::string name = std::to_string(::getpid()) + "-" + std::to_string(counter);
    const std::string controlPath = newSocketPath(host, name);
    const std::string socksPath = socksTunnel ? newSocketPath(host, name + "-socks") : std::string();
    removeFile(controlPath);
    if (socksTunnel) removeFile(socksPath);
    auto master = std::make_shared<SSHMaster>(host, port, user, keyFile, controlPath, socksPath);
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

std::vector<std::string> SSHMaster::arguments(bool forMaster, double timeout) const {
    std::vector<std::string> args{"-p", std::to_string(port_),
                                  "-o", "ServerAliveInterval=30",
                                  "-o", "ConnectTimeout=" + std::to_string(connectTimeout(timeout))};
    if (!user_.empty()) args.insert(args.end(), {"-l", user_});
    if (!keyFile_.empty()) args.insert(args.end(), {"-i", expandHome(keyFile_)});
    for (auto& word : extraWords())
        args.push_back(std::move(word));
    if (forMaster)
        args.insert(args.end(), {"-o", "ControlMaster=yes", "-o", "ControlPersist=" + controlPersist, "-o",
                                 "ControlPath=" + controlPath_, "-o", "NumberOfPasswordPrompts=3"});
    else
        args.insert(args.end(),
                    {"-o", "ControlMaster=no", "-o", "ControlPath=" + controlPath_, "-o", "BatchMode=yes"});
    return args;
}

void SSHMaster::start(double timeout, SSHPromptHandler prompt, LogHandler log, const LoginWatch& watch) {
    auto args = arguments(true, timeout);
    // The forward must come with the start: a running master refuses a Unix-domain dynamic forward.
    if (!socksPath_.empty()) args.insert(args.end(), {"-D", socksPath_});
    args.insert(args.end(), {"-f", "-N", "-e", "none", "--", host_});
    auto process = SSHProcess::start(args, std::nullopt, std::move(prompt), std::move(log));
    process->closeInput();
    if (watch) watch(process);
    const double limit = loginLimit(timeout);
    const auto status = waitForLogin(*process, limit);
    if (watch) watch(nullptr);
    if (!status) {
        const std::string seconds = std::to_string(static_cast<long>(limit));
        throw FTPError(L("ホスト " + host_ + " に接続できません. (ログインが " + seconds +
                             " 秒以内に終わりませんでした.)",
                         "Cannot connect to host " + host_ + ". (The login did not finish within " + seconds +
                             " seconds.)"));
    }
    if (status == 0 && fileExists(controlPath_) && (socksPath_.empty() || fileExists(socksPath_))) {
        // While this connection is open the master counts a client and never ends by its
        // ControlPersist time; it closes with this process, so a master outlives a crash by minutes.
        keepAlive_ = SSHControlSocket::connect(controlPath_);
        return;
    }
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
    auto client = SSHProcess::start(args, subsystem ? std::nullopt : command, nullptr, std::move(log));
    client->setReadTimeout(timeout);
    return client;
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
        auto process = SSHProcess::start(arguments, std::nullopt, nullptr, nullptr);
        process->closeInput();
        return process->waitExit(wait);
    } catch (const FTPError&) {
        return std::nullopt;
    }
}

// Asked on the control socket itself: every reuse of a master (each transfer worker's connection)
// checks it, and an ssh process for the question would cost more than the answer.
bool SSHMaster::check() {
    if (!fileExists(controlPath_)) return false;
    return SSHControlSocket::answersAliveCheck(
        controlPath_, std::chrono::milliseconds(static_cast<std::int64_t>(controlWait * 1000)));
}

void SSHMaster::stop() {
    runControlCommand(controlCommand("exit"), controlWait);
    keepAlive_.reset();
    removeFile(controlPath_);
    if (!socksPath_.empty()) removeFile(socksPath_);
}

} // namespace qarvo
