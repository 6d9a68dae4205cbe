/*
 * Keeps network services, sets and interfaces in a JSON file, with passwords, authorization
 * answers and the lock in files beside it. synchronize() loads the document into the lists in
 * memory, and commit() writes the services, sets and current set back, then the staged password
 * changes. Neither takes or checks the lock, so a caller that needs to keep other writers out
 * calls lock() first and unlock() after.
 */
#include "Network/FileNetworkPreferences.h"

#include "Platform/AtomicFile.h"
#include "Platform/UniqueFd.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace qarvo {

namespace {

// A writer that holds the lock longer than this is taken for stuck.
constexpr std::chrono::seconds lockWait{5};

// Appends to the whole file name and keeps its extension: "net.json" becomes "net.json.lock".
std::filesystem::path beside(const std::filesystem::path& file, const char* suffix) {
    return file.string() + suffix;
}

// Missing keys get defaults, but a value of the wrong type throws a JSON exception, which
// synchronize() reports as a damaged file.
NetworkPreferences::Layer layerFrom(const nlohmann::json& j) {
    return {j.value("type", ""), j.value("bsdName", ""), j.value("configuration", nlohmann::json::object()),
            j.value("extended", nlohmann::json::object())};
}

nlohmann::json layerJSON(const NetworkPreferences::Layer& layer) {
    return {{"type", layer.type},
            {"bsdName", layer.bsdName},
            {"configuration", layer.configuration},
            {"extended", layer.extended}};
}

} // namespace

FileNetworkPreferences::FileNetworkPreferences(std::filesystem::path file) : file_(std::move(file)) {
    synchronize();
}

FileNetworkPreferences::~FileNetworkPreferences() {
    unlock();
}

// A file that cannot be opened reads as an empty object, so a first start needs no file. One that
// does not parse, or holds something other than an object, throws, so damage is not mistaken for
// empty settings and then written over.
nlohmann::json FileNetworkPreferences::read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nlohmann::json::object();
    std::stringstream text;
    text << in.rdbuf();
    try {
        auto document = nlohmann::json::parse(text.str());
        if (document.is_object()) return document;
    } catch (const nlohmann::json::exception&) {
    }
    throw std::runtime_error("The network settings file " + path.string() + " is damaged.");
}

// Reading comes first: if it throws, the lists and the staged changes are still as they were. A
// wrong type found further down throws after the clearing and leaves the lists partly filled.
void FileNetworkPreferences::synchronize() {
    document_ = read(file_);
    clearStaged();
    services_.clear();
    sets_.clear();
    interfaces_.clear();
    currentSet_.reset();
    try {
        for (const auto& i : document_.value("interfaces", nlohmann::json::array()))
            interfaces_.push_back({i.value("type", ""), i.value("bsdName", ""), i.value("displayName", "")});
        for (const auto& s : document_.value("services", nlohmann::json::array())) {
            Service service{s.value("id", ""), s.value("name", ""), {}};
            for (const auto& layer : s.value("stack", nlohmann::json::array()))
                service.stack.push_back(layerFrom(layer));
            services_.push_back(std::move(service));
        }
        for (const auto& s : document_.value("sets", nlohmann::json::array()))
            sets_.push_back(
                {s.value("id", ""), s.value("name", ""), s.value("services", std::vector<std::string>{})});
        if (document_.contains("currentSet")) currentSet_ = document_["currentSet"].get<std::string>();
    } catch (const nlohmann::json::exception&) {
        throw std::runtime_error("The network settings file " + file_.string() + " is damaged.");
    }
}

// The file holds a count of requests and the number of denials still to give. With "deny" at 2,
// two calls return false and count it down to 0, and the third returns true.
bool FileNetworkPreferences::authorize(const std::filesystem::path& file) {
    const auto path = beside(file, ".authorization");
    auto answers = read(path);
    answers["requests"] = answers.value("requests", 0) + 1;
    const int denials = answers.value("deny", 0);
    if (denials > 0) answers["deny"] = denials - 1;
    AtomicFile::write(path, answers.dump());
    return denials == 0;
}

bool FileNetworkPreferences::lock() {
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and with it the
    // lock; O_NOFOLLOW refuses a symbolic link in place of the lock file.
    lockFd_.reset(::open(beside(file_, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lockFd_) {
        fail("cannot open the lock file");
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + lockWait;
    // flock has no timeout of its own, so it is tried without blocking every 50 ms, about a
    // hundred times in the 5 seconds.
    while (::flock(lockFd_.get(), LOCK_EX | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // lockFd_ is kept only while the lock is held; unlock() relies on that.
            lockFd_.reset();
            fail("the network settings are locked by another program");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Does nothing without a lock, so the destructor may call it at any time.
void FileNetworkPreferences::unlock() {
    if (!lockFd_) return;
    ::flock(lockFd_.get(), LOCK_UN);
    lockFd_.reset();
}

// A name must be unique within every set that holds the service; the same name in an unrelated set
// is allowed. Ids in a set that match no service are passed over.
bool FileNetworkPreferences::setServiceName(const std::string& id, const std::string& name) {
    for (const auto& set : sets_) {
        if (std::find(set.services.begin(), set.services.end(), id) == set.services.end()) continue;
        for (const auto& other : set.services)
            if (other != id && service(other) && service(other)->name == name) {
                fail("a service of that name exists");
                return false;
            }
    }
    return NetworkPreferences::setServiceName(id, name);
}

// False can mean that nothing was written, or that the settings were written and the secrets were
// not; fail() gets the reason.
bool FileNetworkPreferences::commit() {
    nlohmann::json services = nlohmann::json::array();
    for (const auto& service : services_) {
        nlohmann::json stack = nlohmann::json::array();
        for (const auto& layer : service.stack)
            stack.push_back(layerJSON(layer));
        services.push_back({{"id", service.id}, {"name", service.name}, {"stack", stack}});
    }
    nlohmann::json sets = nlohmann::json::array();
    for (const auto& set : sets_)
        sets.push_back({{"id", set.id}, {"name", set.name}, {"services", set.services}});
    // Starting from the loaded document keeps the entries not rebuilt here, such as the
    // interfaces.
    auto document = document_;
    document["services"] = services;
    document["sets"] = sets;
    if (currentSet_) document["currentSet"] = *currentSet_;
    try {
        AtomicFile::write(file_, document.dump(2));
    } catch (const std::exception& error) {
        // The staged changes and document_ are untouched at this point, so the commit can be tried
        // again.
        fail(error.what());
        return false;
    }
    document_ = document;
    const bool secretsStored = writeSecrets();
    clearStaged();
    return secretsStored;
}

// The file maps a service id to an object that maps the number of a password type to its text.
// Removed services are dropped before the changes are applied, so a secret staged for the same id
// survives.
bool FileNetworkPreferences::writeSecrets() {
    const auto path = beside(file_, ".secrets");
    nlohmann::json secrets;
    try {
        secrets = read(path);
    } catch (const std::exception& error) {
        fail(error.what());
        return false;
    }
    for (const auto& id : removed_)
        secrets.erase(id);
    for (const auto& change : secretChanges_) {
        const auto key = std::to_string(static_cast<int>(change.type));
        // A change without text deletes the secret. The contains() test matters there: indexing an
        // unknown id would create a null entry, and erasing from null throws.
        if (change.text)
            secrets[change.serviceID][key] = *change.text;
        else if (secrets.contains(change.serviceID))
            secrets[change.serviceID].erase(key);
    }
    try {
        // Mode 0600 leaves the passwords readable by the owner alone.
        AtomicFile::write(path, secrets.dump(2), 0600);
    } catch (const std::exception& error) {
        fail(error.what());
        return false;
    }
    return true;
}

std::optional<std::string> FileNetworkPreferences::storedSecret(const std::filesystem::path& file,
                                                                const std::string& serviceID,
                                                                PasswordType type) {
    const auto secrets = read(beside(file, ".secrets"));
    const auto key = std::to_string(static_cast<int>(type));
    // Both levels are tested first, since indexing a const JSON object with a missing key is
    // undefined behaviour.
    if (!secrets.contains(serviceID) || !secrets[serviceID].contains(key)) return std::nullopt;
    return secrets[serviceID][key].get<std::string>();
}

} // namespace qarvo
