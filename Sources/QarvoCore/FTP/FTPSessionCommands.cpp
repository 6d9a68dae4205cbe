// Folder and file commands: one or two control commands each.
#include "FTP/FTPSession.h"
#include "Session/FTPError.h"
#include "Session/SessionMessages.h"
#include "Settings/AppLanguage.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <vector>

namespace qarvo {
namespace {

// Without a line feed, find gives npos and substr returns the whole text, so a one-line reply
// passes through unchanged.
std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// The result has no leading zero: mode 420 gives "644" and 493 gives "755". An int needs at most
// 11 octal digits and a sign, so the buffer cannot run out.
std::string octal(int mode) {
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits, mode, 8);
    return std::string(digits, result.ptr);
}

// "yyyyMMddHHmmss" in UTC, both ways.
std::optional<FTPSession::Date> parseTimestamp(const std::string& digits) {
    // The length and digit checks come first because std::stoi below throws on text that is not a
    // number.
    if (digits.size() != 14) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::tm t{};
    t.tm_year = std::stoi(digits.substr(0, 4)) - 1900;
    t.tm_mon = std::stoi(digits.substr(4, 2)) - 1;
    t.tm_mday = std::stoi(digits.substr(6, 2));
    t.tm_hour = std::stoi(digits.substr(8, 2));
    t.tm_min = std::stoi(digits.substr(10, 2));
    t.tm_sec = std::stoi(digits.substr(12, 2));
    // Second 60 is let through as a leap second; timegm carries it over, so 235960 becomes
    // midnight of the next day.
    if (t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 60)
        return std::nullopt;
    // timegm takes the fields as UTC, where mktime would shift them by the local time zone.
    return std::chrono::system_clock::from_time_t(::timegm(&t));
}

std::string formatTimestamp(FTPSession::Date date) {
    // The text has whole seconds only, so a finer part of the date is not sent.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm t{};
    ::gmtime_r(&seconds, &t);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &t);
    return text;
}

// Where a change of folder that succeeded leads when the server will not say: a "/" path worked
// out from the command, or none when the folder is in another form (VMS, MVS) or a relative change
// starts from a folder nobody named.
std::optional<std::string> derivedFolder(const std::string& current, const std::string& name) {
    // Works on text alone, without asking the server. From "/a/b", the name "../c" gives the path
    // "/a/b/../c"; its parts become a, b, then a, then a and c, and the result is "/a/c".
    if (!name.starts_with("/") && !current.starts_with("/")) return std::nullopt;
    const std::string path = name.starts_with("/") ? name : current + "/" + name;
    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        // min turns npos into the end of the path, so the last part is taken too; start then
        // passes path.size() and ends the loop.
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, slash - start);
        if (part == "..") {
            // A ".." at the root has nothing to remove and stays at the root.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string folder;
    for (const std::string& part : parts)
        folder += "/" + part;
    // No parts left means the root, which the loop above would have built as an empty string.
    return folder.empty() ? "/" : folder;
}

// Fails with the prefix and the server's whole reply unless the command completed.
void expectComplete(const FTPReply& reply, const std::string& japanese, const std::string& english) {
    if (!reply.isComplete())
        throw FTPError(L(japanese + reply.text, english + reply.text), FTPError::Kind::refused, reply.code);
}

} // namespace

void FTPSession::changeDirectory(const std::string& name) {
    changeFolder(name, false);
}

void FTPSession::enterListedFolder(const std::string& name) {
    changeFolder(name, true);
}

// The folder state is touched only after the server accepts the move, so a refused change leaves
// the session standing where it was. PWD is asked first because the server's own answer outranks a
// path worked out here; derivedFolder and takeUnnamedStep serve only when that answer names no
// folder.
void FTPSession::changeFolder(const std::string& name, bool listedFolder) {
    prepareFor(name);
    FTPReply reply = command(name == ".." ? "CDUP" : "CWD " + name);
    expectComplete(reply, "フォルダを移動できません: ", "Cannot change folder: ");
    if (auto folder = workingFolder()) return standNamed(*folder);
    // The old folder would send later requests by full path to the wrong file.
    const std::string before = currentDirectory_;
    if (auto folder = derivedFolder(before, name)) {
        standNamed(*folder);
    } else {
        // Reached, for example, when both the old folder and the name lack a leading "/", so no
        // full path can be built.
        takeUnnamedStep(before, name, listedFolder);
    }
    logFolderTaken();
}

void FTPSession::takeUnnamedStep(const std::string& before, const std::string& name, bool listedFolder) {
    // From a folder named in another form than a "/" path: a new login goes there by its name.
    if (!before.empty()) way_ = FolderWay::startingAt(before);
    // An empty name makes folderWay answer with way_, which is why both change together here. When
    // the previous folder was already unnamed, way_ keeps its earlier steps and this one is added
    // to them.
    currentDirectory_.clear();
    folderLost_ = false;
    way_.take(name, listedFolder);
}

// The name, the way and the lost flag describe one state and must change together: a known name
// makes the recorded steps obsolete and allows relative names again.
void FTPSession::standNamed(std::string folder) {
    currentDirectory_ = std::move(folder);
    way_ = FolderWay();
    folderLost_ = false;
}

void FTPSession::loseFolder(const std::string& folder, const std::string& message) {
    // Lost first: a connection that goes again before PWD answers must not leave it found.
    folderLost_ = true;
    // The whole reply is kept, rather than calling workingFolder, because the log line below
    // quotes it when it names no folder.
    const FTPReply reply = askWorkingFolder();
    const std::optional<std::string> named = namedFolder(reply);
    // The only normal return. An unnamed folder has nothing to compare with, so for it this
    // function ends in an exception whatever PWD says.
    if (named && !folder.empty() && *named == folder) return standNamed(*named);
    // Wherever the server put the new connection, the pane still shows the old folder: relative
    // names there would read, write or delete files of the same names elsewhere.
    log(LogKind::error,
        named ? L("PWD の応答はフォルダ " + *named + " です. 元のフォルダではないため, そこでは何もしません.",
                  "PWD names " + *named + ", not the folder the session stood in; nothing is done there.")
              : L("PWD の応答からはフォルダが分かりません (" + firstLine(reply.text) +
                      "). そこでは何もしません.",
                  "PWD names no folder (" + firstLine(reply.text) + "); nothing is done there."));
    throw FTPError(message, FTPError::Kind::folderLost);
}

// Clearing the name and the way leaves nothing to return to; until a folder is named or entered by
// a full path, requireFolderFor refuses relative names.
void FTPSession::loseUnnamedFolder() {
    currentDirectory_.clear();
    way_ = FolderWay();
    folderLost_ = true;
}

FolderWay FTPSession::folderWay() const {
    // Must be tested first: loseFolder leaves currentDirectory_ filled, and the next line would
    // report that folder as if the session still stood in it.
    if (folderLost_) return FolderWay::lost();
    if (!currentDirectory_.empty()) return FolderWay::named(currentDirectory_);
    return way_;
}

void FTPSession::prepareFor(const std::string& name) {
    // The order matters: a reconnection can itself lose the folder, and the check after it has to
    // see that.
    checkClosedAndReconnect();
    requireFolderFor(name);
}

void FTPSession::requireFolderFor(const std::string& name) const {
    // While the folder is lost, "a.txt" and the empty name fail but "/pub/a.txt" passes, as a full
    // path does not depend on where the session stands.
    if (folderLost_ && !name.starts_with("/"))
        throw FTPError(L("再接続後に元のフォルダに戻れなかったため, 実行しません. フォルダを完全なパスで"
                         "指定するか, 接続し直してください.",
                         "Not done: the session could not return to its folder after reconnecting. Name "
                         "a folder by its full path, or connect again."),
                       FTPError::Kind::folderLost);
}

// Reads currentDirectory_ as it is now, so callers settle the new folder before calling it.
void FTPSession::logFolderTaken() const {
    log(LogKind::error,
        L("サーバーの現在のフォルダの応答を読めません. フォルダを " +
              (currentDirectory_.empty() ? "不明" : currentDirectory_) + " とします.",
          "The server's answer for the current folder could not be read; the folder is taken as " +
              (currentDirectory_.empty() ? "unknown" : currentDirectory_) + "."));
}

void FTPSession::updateCurrentDirectory() {
    // A reply that names no folder changes nothing, and a lost folder stays lost.
    if (auto folder = workingFolder()) standNamed(*folder);
}

std::optional<std::string> FTPSession::workingFolder() {
    return namedFolder(askWorkingFolder());
}

FTPReply FTPSession::askWorkingFolder() {
    // Never a reconnection here: it would come back in the old folder and report success there.
    if (!controlStillUsable())
        throw sessionOpen() ? FTPError::connectionClosed() : FTPError(SessionMessages::notConnected.text());
    FTPReply reply = command("PWD");
    // The connection can go while the command runs; its reply then says nothing about a folder.
    if (!control_) throw FTPError::connectionClosed();
    return reply;
}

std::optional<std::string> FTPSession::namedFolder(const FTPReply& reply) {
    if (reply.code != 257) return std::nullopt;
    size_t at = reply.text.find('"');
    // The opening quote must stand on the reply's first line. With no line feed, find gives npos,
    // the largest value, and a one-line reply passes.
    if (at == std::string::npos || reply.text.find('\n') < at) return std::nullopt;
    std::string folder;
    for (++at; at < reply.text.size(); ++at) {
        const char c = reply.text[at];
        if (c == '"') {
            // A doubled quote stands for one quote in the name, a single one ends it: 257 "/a
            // ""b""" names the folder /a "b".
            if (at + 1 < reply.text.size() && reply.text[at + 1] == '"') {
                folder += '"';
                ++at;
                continue;
            }
            break;
        }
        // A line break or NUL inside the name would end up in later commands: the reply is not used.
        if (c == '\r' || c == '\n' || c == '\0') return std::nullopt;
        folder += c;
    }
    return folder;
}

// The type is remembered only once the server accepts it, so repeated calls send nothing, while a
// refused type is asked for again next time.
void FTPSession::setType(const std::string& type) {
    if (type == currentType_) return;
    FTPReply reply = command("TYPE " + type);
    if (!reply.isComplete()) throw FTPError(reply.text, FTPError::Kind::refused, reply.code);
    currentType_ = type;
}

void FTPSession::makeDirectory(const std::string& name) {
    prepareFor(name);
    FTPReply reply = command("MKD " + name);
    // Runs before the reply is checked, so it also happens after a refusal. It cannot throw and
    // the reply is held locally, so the outcome reported below stays that of MKD; the other
    // commands here follow the same order.
    keepAliveIfNeeded(std::chrono::system_clock::now());
    expectComplete(reply, "フォルダを作れません: ", "Cannot create folder: ");
}

void FTPSession::removeDirectory(const std::string& name) {
    prepareFor(name);
    FTPReply reply = command("RMD " + name);
    keepAliveIfNeeded(std::chrono::system_clock::now());
    expectComplete(reply, "フォルダを削除できません: ", "Cannot remove folder: ");
}

void FTPSession::deleteFile(const std::string& name) {
    prepareFor(name);
    FTPReply reply = command("DELE " + name);
    keepAliveIfNeeded(std::chrono::system_clock::now());
    expectComplete(reply, "ファイルを削除できません: ", "Cannot delete file: ");
}

void FTPSession::rename(const std::string& from, const std::string& to) {
    prepareFor(from);
    // Both names are checked before RNFR goes out, so a rename is not begun and then left without
    // its target. The connection was just checked, so the folder test alone is enough.
    requireFolderFor(to);
    FTPReply reply = command("RNFR " + from);
    // RNFR succeeds with 350, which asks for the second half, so expectComplete does not fit here.
    // RNTO has to follow directly, and the keep-alive waits until after it.
    if (reply.code != 350)
        throw FTPError(L("名前を変えられません: " + reply.text, "Cannot rename: " + reply.text),
                       FTPError::Kind::refused, reply.code);
    reply = command("RNTO " + to);
    keepAliveIfNeeded(std::chrono::system_clock::now());
    expectComplete(reply, "名前を変えられません: ", "Cannot rename: ");
}

void FTPSession::chmod(const std::string& name, int mode) {
    prepareFor(name);
    // With a chmodCmd of "SITE CHMOD", mode 420 and name a.txt, this sends "SITE CHMOD 644 a.txt".
    FTPReply reply = command(setting.chmodCmd + " " + octal(mode) + " " + name);
    keepAliveIfNeeded(std::chrono::system_clock::now());
    expectComplete(reply, "属性を変えられません: ", "Cannot change attributes: ");
}

bool FTPSession::restart(std::int64_t offset) {
    checkClosedAndReconnect();
    // A positive answer to REST is normally 350, not a completion, so every code below 400 counts
    // as accepted. No folder check is needed because the command names no file.
    return command("REST " + std::to_string(offset)).code < 400;
}

std::optional<std::int64_t> FTPSession::size(const std::string& name) {
    prepareFor(name);
    FTPReply reply = command("SIZE " + name);
    // Unknown or not implemented: a server without SIZE, not a file it cannot measure.
    if (reply.code == 500 || reply.code == 502) sizeRefused_ = true;
    if (!reply.isComplete()) return std::nullopt;
    const std::string line = firstLine(reply.text);
    // The first four characters are the code and its separator: "213 1048576" leaves "1048576",
    // and a line no longer than that holds no size.
    if (line.size() <= 4) return std::nullopt;
    std::string digits = line.substr(4);
    const auto first = digits.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::nullopt;
    // Trims both ends, since toldSize accepts nothing but the number and a trailing CR would make
    // it fail.
    digits = digits.substr(first, digits.find_last_not_of(" \t\r") - first + 1);
    return toldSize(digits);
}

std::optional<std::int64_t> FTPSession::toldSize(std::string_view digits) const {
    std::int64_t value = 0;
    // from_chars stops at the first character that is not a digit, so the end check below rejects
    // "12 bytes". 9223372036854775808, one above the largest value, is reported as out of range.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) {
        log(LogKind::error,
            L("サーバーの示したサイズ " + std::string(digits) + " はファイルの大きさとして扱えません.",
              "The server's size " + std::string(digits) + " is beyond any file's; it is not used."));
        return std::nullopt;
    }
    // A negative size (some servers answer -1 for what they cannot measure) is no size.
    if (error != std::errc() || end != digits.data() + digits.size() || value < 0) return std::nullopt;
    return value;
}

std::optional<FTPSession::Date> FTPSession::modificationTime(const std::string& name) {
    // Without the announced feature nothing is sent, and a dropped connection is not reopened for
    // it.
    if (!features_.count("MDTM")) return std::nullopt;
    prepareFor(name);
    FTPReply reply = command("MDTM " + name);
    if (!reply.isComplete()) return std::nullopt;
    const std::string line = firstLine(reply.text);
    // 18 is the four characters of code and separator plus the 14 digits of the time; a fraction
    // after them, as in "213 20240131235959.123", is cut off.
    if (line.size() < 18) return std::nullopt;
    return parseTimestamp(line.substr(4, 14));
}

// False covers both a server that does not announce MFMT and one that refuses it. A failed
// reconnection or a lost folder still throws from prepareFor.
bool FTPSession::setModificationTime(const std::string& name, Date date) {
    if (!features_.count("MFMT")) return false;
    prepareFor(name);
    return command("MFMT " + formatTimestamp(date) + " " + name).isComplete();
}

} // namespace qarvo
