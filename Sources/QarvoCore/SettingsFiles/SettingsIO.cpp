/*
 * Moves settings between files and the live stores. An import runs from raw bytes through a
 * registry or INI parser and a master-password check to an ImportedSettings, which touches no
 * store until apply puts it there. Host ids tie the steps together, because passwords travel in a
 * separate map and lie in the keychain under those ids. Old passwords therefore have to be removed
 * while the stores still hold the old records, and new ones are written afterwards. Functions that
 * change the stores finish by saving both.
 */
#include "SettingsFiles/SettingsIO.h"

#include "Platform/UniqueFd.h"
#include "Settings/HostTreeWalk.h"
#include "Settings/Keychain.h"
#include "SettingsFiles/MasterPasswordCheck.h"
#include "SettingsFiles/RegistryExport.h"
#include "SettingsFiles/SettingsReader.h"
#include "SettingsFiles/TextDecoding.h"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace qarvo::SettingsIO {
namespace {

std::optional<std::string> readWholeFile(const std::filesystem::path& file) {
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::string contents;
    char buffer[65536];
    for (;;) {
        // A read may return less than the buffer holds, so only a count of 0 ends the loop.
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count == 0) break;
        if (count < 0) {
            // A signal that interrupts the read is no failure, so the read is tried again. Any
            // other error discards what was read so far, and the caller never sees a partial file.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        contents.append(buffer, static_cast<std::size_t>(count));
    }
    return contents;
}

bool isAsciiLetter(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// True for a drive letter with a colon, such as "C:\Users" or just "D:", and for network paths
// such as "\\server\share". A path like "/home/me" is kept.
bool isWindowsFolder(const std::string& folder) {
    const std::u32string scalars = TextDecoding::scalarsOf(folder);
    if (scalars.size() >= 2 && isAsciiLetter(scalars[0]) && scalars[1] == ':') return true;
    return folder.starts_with("\\\\");
}

// The comparison ignores case, so "Notepad" and "VIEW.EXE" both match. The folder test adds drive
// paths written with forward slashes, which the backslash search would miss.
bool isWindowsViewer(const std::string& command) {
    const std::string lower = TextDecoding::lowercased(command);
    return lower == "notepad" || lower.ends_with(".exe") || isWindowsFolder(command) ||
           command.find('\\') != std::string::npos;
}

void clearWindowsFolder(std::string& folder) {
    if (isWindowsFolder(folder)) folder.clear();
}

// Folders in the tree are passed over; the body may change the hosts in place.
void forEachHost(std::vector<HostNode>& nodes, const std::function<void(HostSetting&)>& body) {
    HostTreeWalk::forEach(nodes, [&](HostNode& node, int) {
        if (HostSetting* host = node.asHost()) body(*host);
    });
}

// Hosts added beside existing ones must not share an id with them: the id names the password.
void giveFreshIdsToTakenOnes(ImportedSettings& settings, const HostStore& hostStore,
                             const OptionStore& optionStore) {
    // The default host and the history entries own ids too, so they are collected along with the
    // hosts of the tree.
    std::set<std::string> taken = {hostStore.defaultSetting.id};
    for (const auto& host : hostStore.allHosts())
        taken.insert(host.id);
    for (const auto& entry : optionStore.options.history)
        taken.insert(entry.id);
    forEachHost(settings.nodes, [&](HostSetting& host) {
        if (!taken.contains(host.id)) {
            // Ids accepted during the walk count as taken, so a repeated id within the imported
            // tree is also replaced.
            taken.insert(host.id);
            return;
        }
        // A default-constructed host is made just for its new id.
        const std::string fresh = HostSetting().id;
        // The password has to follow the host to its new id; left under the old one, it would be
        // stored over the password of the existing record.
        if (const auto password = settings.passwords.find(host.id); password != settings.passwords.end()) {
            settings.passwords[fresh] = password->second;
            settings.passwords.erase(password);
        }
        host.id = fresh;
        taken.insert(fresh);
    });
}

// Covers the tree and the history but not the default host, whose password clearAll removes
// itself.
void removeStoredPasswords(const HostStore& hostStore, const OptionStore& optionStore) {
    for (const auto& host : hostStore.allHosts())
        Keychain::remove(host.id);
    for (const auto& entry : optionStore.options.history)
        Keychain::remove(entry.id);
}

} // namespace

ImportedSettings importSettingsFrom(const std::filesystem::path& file, bool dropWindowsLocalPaths,
                                    const MasterPasswordPrompt& masterPassword) {
    std::string ignored;
    return importSettingsFrom(file, dropWindowsLocalPaths, masterPassword, ignored);
}

ImportedSettings importSettingsFrom(const std::filesystem::path& file, bool dropWindowsLocalPaths,
                                    const MasterPasswordPrompt& masterPassword,
                                    std::string& acceptedPassword) {
    // The file is read completely before parsing, so a read error is reported as unreadable, apart
    // from a file with foreign contents.
    const auto data = readWholeFile(file);
    if (!data) throw SettingsIOError(SettingsIOError::Kind::unreadable);
    return importSettings(*data, dropWindowsLocalPaths, masterPassword, acceptedPassword);
}

ImportedSettings importSettings(std::string_view data, bool dropWindowsLocalPaths,
                                const MasterPasswordPrompt& masterPassword) {
    std::string ignored;
    return importSettings(data, dropWindowsLocalPaths, masterPassword, ignored);
}

ImportedSettings importSettings(std::string_view data, bool dropWindowsLocalPaths,
                                const MasterPasswordPrompt& masterPassword, std::string& acceptedPassword) {
    RawSettings raw = isRegistryExport(data) ? parseRegistryExport(data) : RawSettings::parseIni(data);
    // Either parser can return a tree for text that is no settings file, so the root key decides
    // whether the contents are accepted.
    if (!raw.hasKey(RawSettings::rootKey) || !raw.namesRootKey())
        throw SettingsIOError(SettingsIOError::Kind::notQarvoSettings);
    SettingsCipher cipher;
    // The empty text selects the default master password, so a file protected by nothing else
    // opens without a question.
    cipher.setMasterPassword("");
    const ConfigKey root(RawSettings::rootKey, raw, cipher);
    CheckOutcome outcome = checkMasterPassword(root, cipher);
    // Only a wrong password leads to a question, with attempts numbered 0, 1, 2 and so on without
    // a limit. Every other outcome ends the loop and is handed on to readSettings.
    for (int attempt = 0; outcome == CheckOutcome::wrongPassword; ++attempt) {
        const auto answer = masterPassword(attempt);
        // Set before the cancel test, so a cancelled prompt leaves this text empty.
        acceptedPassword = answer.value_or("");
        if (!answer) throw SettingsIOError(SettingsIOError::Kind::cancelled);
        cipher.setMasterPassword(*answer);
        outcome = checkMasterPassword(root, cipher);
    }
    ImportedSettings settings = readSettings(root, raw, cipher, outcome);
    // The qualified name is needed because the bool parameter hides the function of the same name.
    if (dropWindowsLocalPaths) SettingsIO::dropWindowsLocalPaths(settings);
    return settings;
}

void dropWindowsLocalPaths(ImportedSettings& settings) {
    forEachHost(settings.nodes, [](HostSetting& host) { clearWindowsFolder(host.localInitDir); });
    clearWindowsFolder(settings.defaultSetting.localInitDir);
    // Entries are emptied, not removed, so the history and the viewer list keep their length and
    // order.
    for (auto& entry : settings.options.history)
        clearWindowsFolder(entry.localInitDir);
    clearWindowsFolder(settings.options.defaultLocalPath);
    for (auto& viewer : settings.options.viewerName)
        if (isWindowsViewer(viewer)) viewer.clear();
}

void apply(ImportedSettings settings, HostStore& hostStore, OptionStore& optionStore, bool replace,
           const PasswordSink& setPassword) {
    if (replace) {
        // Must run before the stores are overwritten, since the ids to remove are read from them.
        // It must also precede the sink below, or imported passwords that reuse an old id would be
        // deleted again.
        removeStoredPasswords(hostStore, optionStore);
        hostStore.nodes = std::move(settings.nodes);
        hostStore.defaultSetting = std::move(settings.defaultSetting);
        optionStore.options = std::move(settings.options);
    } else {
        // Runs before the nodes are moved and the passwords stored, so both already use the final
        // ids. The imported default host and options are not taken over in this branch.
        giveFreshIdsToTakenOnes(settings, hostStore, optionStore);
        for (auto& node : settings.nodes)
            hostStore.nodes.push_back(std::move(node));
    }
    for (const auto& [account, password] : settings.passwords)
        setPassword(password, account);
    hostStore.save();
    optionStore.save();
}

void applyWithKeychain(ImportedSettings settings, HostStore& hostStore, OptionStore& optionStore,
                       bool replace) {
    apply(std::move(settings), hostStore, optionStore, replace,
          [](const std::string& password, const std::string& account) {
              Keychain::setPassword(password, account);
          });
}

std::string exportIni(HostStore& hostStore, OptionStore& optionStore, const std::string& masterPassword) {
    const PasswordSource password = [](const HostSetting& host) {
        // A host without a stored password is exported with an empty one.
        return Keychain::password(host.id).value_or("");
    };
    return exportIni(hostStore.nodes, hostStore.defaultSetting, optionStore.options, password, masterPassword,
                     std::nullopt, 0);
}

void clearAll(HostStore& hostStore, OptionStore& optionStore) {
    // The passwords go first, while the tree, the history and the default host still supply their
    // ids.
    removeStoredPasswords(hostStore, optionStore);
    Keychain::remove(hostStore.defaultSetting.id);
    hostStore.nodes.clear();
    hostStore.defaultSetting = HostSetting();
    optionStore.options = Options();
    hostStore.save();
    optionStore.save();
}

} // namespace qarvo::SettingsIO
