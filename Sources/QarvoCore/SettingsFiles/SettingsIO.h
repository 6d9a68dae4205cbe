#pragma once
// What the settings-file layer offers the rest of the system: reading a settings file (INI or a
// registry export) into ImportedSettings, putting them into the stores, writing the stores as a
// settings file, and clearing every setting. Nothing here shows anything: a master password is
// asked through the caller's closure, and failures are thrown as SettingsIOError.
#include "Settings/HostStore.h"
#include "Settings/OptionStore.h"
#include "SettingsFiles/ImportedSettings.h"
#include "SettingsFiles/SettingsIOError.h"
#include "SettingsFiles/SettingsWriter.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qarvo::SettingsIO {

// Given the attempt number (0 for the first question), the typed master password, or none when
// the user cancels.
using MasterPasswordPrompt = std::function<std::optional<std::string>(int attempt)>;
// Stores one password (first) under one account (second).
using PasswordSink = std::function<void(const std::string& password, const std::string& account)>;

ImportedSettings importSettingsFrom(const std::filesystem::path& file, bool dropWindowsLocalPaths,
                                    const MasterPasswordPrompt& masterPassword);
ImportedSettings importSettingsFrom(const std::filesystem::path& file, bool dropWindowsLocalPaths,
                                    const MasterPasswordPrompt& masterPassword,
                                    std::string& acceptedPassword);
ImportedSettings importSettings(std::string_view data, bool dropWindowsLocalPaths,
                                const MasterPasswordPrompt& masterPassword);
// `acceptedPassword` receives every answer of the prompt before it is tried, so it ends holding
// the master password that opened the file; it keeps its value when no question was needed.
ImportedSettings importSettings(std::string_view data, bool dropWindowsLocalPaths,
                                const MasterPasswordPrompt& masterPassword, std::string& acceptedPassword);

// Replacing: the old tree's and history's passwords go, the stores take the imported tree,
// default host and options. Adding: the imported tree goes after the existing one (hosts whose id
// is already in use get a fresh one). Then every imported password goes to the sink and both
// stores are saved.
void apply(ImportedSettings settings, HostStore& hostStore, OptionStore& optionStore, bool replace,
           const PasswordSink& setPassword);
void applyWithKeychain(ImportedSettings settings, HostStore& hostStore, OptionStore& optionStore,
                       bool replace);

// The stores as a settings file, the passwords from the keyring.
std::string exportIni(HostStore& hostStore, OptionStore& optionStore, const std::string& masterPassword);

// An empty tree, fresh default host and default options, and no stored password of any of the old
// records; both stores saved.
void clearAll(HostStore& hostStore, OptionStore& optionStore);

// Clears the local folders that are Windows paths and the viewer commands that name Windows programs.
void dropWindowsLocalPaths(ImportedSettings& settings);

} // namespace qarvo::SettingsIO
