#pragma once
// The parsed command line: the host to connect to (by name or URL), text codes and transfer mode
// for that connection, mirror and quit, the portable INI file, the master password and save on or
// off. Also drops the arguments the desktop adds at launch and turns a URL into host settings.
#include "Settings/HostSetting.h"
#include "Settings/KanjiCode.h"

#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

struct StartupOptions {
    class Problem;

    // What a URL names: the host settings, the password it carries (empty when none) and the
    // file at its end (none for a folder).
    struct URLHost {
        HostSetting setting;
        std::string password;
        std::optional<std::string> fileName;
    };

    std::optional<std::string> setName;
    std::optional<std::string> url;
    bool mirrorUpload = false;
    bool mirrorDownload = false;
    bool force = false;
    bool quit = false;
    std::optional<KanjiCode> kanji;
    std::optional<KanjiCode> nameKanji;
    bool noKana = false;
    std::optional<std::string> transferMode; // "MENU_TEXT", "MENU_BINARY" or "MENU_AUTO"
    std::optional<bool> saveOff;
    std::optional<std::string> iniPath;
    std::optional<std::string> masterPassword;
    // The master password is read from the first line of standard input; a password on the
    // command line can be read by other users, a file or a pipe cannot.
    bool masterPasswordFromStandardInput = false;
    bool help = false;

    // The arguments without those the system adds when it launches an application.
    static std::vector<std::string> userArguments(const std::vector<std::string>& arguments);
    // Throws Problem at the first argument that cannot be used. The master password of
    // "--mpasswd-file" is read from that file and that of "--mpasswd-stdin" from `standardInput`.
    static StartupOptions parse(const std::vector<std::string>& arguments,
                                std::istream& standardInput = std::cin);
    // Where the arguments hold secrets (the value after "-z"/"--mpasswd", the password of a URL):
    // the argument's index, the offset and the length, so that the caller can blank them out of
    // the process's argument vector.
    struct SecretSpan {
        std::size_t argument;
        std::size_t offset;
        std::size_t length;
        friend bool operator==(const SecretSpan&, const SecretSpan&) = default;
    };
    static std::vector<SecretSpan> secretSpans(const std::vector<std::string>& arguments);
    // Overwrites those secrets with "*" in a copy of the arguments.
    static void blankSecrets(std::vector<std::string>& arguments);
    // A URL as it may be shown or logged: its password replaced by "***".
    static std::string maskedURL(const std::string& url);
    // An ftp://, sftp:// or scp:// URL (a text without a scheme counts as ftp:// with the base's
    // protocol choice) on top of the base settings, with a new id; none when it names no host.
    static std::optional<URLHost> hostFromURL(const std::string& url, const HostSetting& base);

    friend bool operator==(const StartupOptions&, const StartupOptions&) = default;
};

// A command line that cannot be used, with its message in the run's language.
class StartupOptions::Problem : public std::exception {
public:
    // `passwordFile`: the master-password file named by the argument cannot be read.
    enum class Kind { unknown, noSetName, noIniPath, noMasterPassword, both, passwordFile };

    explicit Problem(Kind kind, std::string argument = {});

    Kind kind() const { return kind_; }
    // The offending option of `unknown`, as it was typed.
    const std::string& argument() const { return argument_; }
    const char* what() const noexcept override { return message_.c_str(); }

    friend bool operator==(const Problem& a, const Problem& b) {
        return a.kind_ == b.kind_ && a.argument_ == b.argument_;
    }

private:
    Kind kind_;
    std::string argument_;
    std::string message_;
};

} // namespace qarvo
