/*
 * Keeps a small file tree in memory, as absolute paths in three collections for folders, files and
 * links, and answers session calls from it. A typical call takes the lock, records its line,
 * throws the failure scripted for that line if there is one, checks the connection, and only then
 * touches the tree. A call that fails is thus still in the record and leaves the tree as it was.
 * Relative names are resolved against the current folder, which only a successful folder change
 * moves.
 */
#include "ScriptedSession.h"

#include "Session/SessionMessages.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qarvo {
namespace {

// "/img/a.txt" gives "/img", while "/img" and "/" both give "/", so climbing ends at the root.
std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole text is the name.
std::string nameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// Shaped like a server's 550 reply, so callers that look at the kind or the code see a refusal and
// not a lost connection.
FTPError refused(const std::string& what) {
    return FTPError("550 " + what, FTPError::Kind::refused, 550);
}

} // namespace

// The root must be present from the start, or changing to "/" would be refused.
ScriptedSession::ScriptedSession(int activeProtocol) : activeProtocol_(activeProtocol) {
    folders_.insert("/");
}

// Walks upwards: "/a/b" adds "/a/b", then "/a", and stops at the root. Folders already there are
// left alone by the set.
void ScriptedSession::addFolder(const std::string& path) {
    std::lock_guard guard(lock_);
    for (std::string folder = path; folder != "/"; folder = parentOf(folder))
        folders_.insert(folder);
}

// addFolder() takes the lock itself and the mutex is not recursive, so it has to run before the
// guard here.
void ScriptedSession::addFile(const std::string& path, const std::string& contents) {
    addFolder(parentOf(path));
    std::lock_guard guard(lock_);
    files_[path] = contents;
}

void ScriptedSession::addLink(const std::string& path, const std::string& target) {
    addFolder(parentOf(path));
    std::lock_guard guard(lock_);
    links_[path] = target;
}

// The key is the full recorded line, such as "cd img", not just the verb. A second failure for the
// same line replaces the first.
void ScriptedSession::failOn(const std::string& call, FTPError error) {
    std::lock_guard guard(lock_);
    failures_.insert_or_assign(call, std::move(error));
}

std::vector<std::string> ScriptedSession::calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

std::optional<std::string> ScriptedSession::contents(const std::string& path) const {
    std::lock_guard guard(lock_);
    const auto found = files_.find(path);
    if (found == files_.end()) return std::nullopt;
    return found->second;
}

// The caller must hold the lock. The line is stored before the throw, so a test also sees the
// calls that failed.
void ScriptedSession::record(const std::string& call) {
    calls_.push_back(call);
    if (const auto failure = failures_.find(call); failure != failures_.end()) throw failure->second;
}

void ScriptedSession::requireConnected() const {
    if (!connected_) throw FTPError(SessionMessages::notConnected.text());
}

// The root needs its own case, or "a" would become "//a" and match no stored path.
std::string ScriptedSession::pathOf(const std::string& name) const {
    if (name.starts_with("/")) return name;
    return current_ == "/" ? "/" + name : current_ + "/" + name;
}

// A scripted failure leaves by exception before the state changes, so a first attempt that fails
// leaves the session unconnected.
void ScriptedSession::connect(const std::string& password) {
    std::lock_guard guard(lock_);
    record("connect");
    connected_ = true;
    password_ = password;
}

// Writes to the record directly: record() may throw, and an exception leaving a noexcept method
// would end the program.
void ScriptedSession::disconnect() noexcept {
    std::lock_guard guard(lock_);
    calls_.push_back("disconnect");
    connected_ = false;
}

void ScriptedSession::cancel() noexcept {
    std::lock_guard guard(lock_);
    calls_.push_back("cancel");
}

bool ScriptedSession::isConnected() const {
    std::lock_guard guard(lock_);
    return connected_;
}

// Any text is answered with 200 and echoed back; a test that needs a refusal scripts it with
// failOn().
FTPReply ScriptedSession::command(const std::string& text, const std::optional<std::string>&) {
    std::lock_guard guard(lock_);
    record("command " + text);
    requireConnected();
    return {200, "200 " + text};
}

void ScriptedSession::changeDirectory(const std::string& name) {
    std::lock_guard guard(lock_);
    record("cd " + name);
    requireConnected();
    // ".." is worked out from the path text. After a link "/l" has led to "/pub/x", going up
    // therefore lands in "/pub", not in "/".
    std::string target = name == ".." ? parentOf(current_) : pathOf(name);
    // Followed once only, so the target must itself be an added folder, not another link.
    if (const auto link = links_.find(target); link != links_.end()) target = link->second;
    if (!folders_.count(target)) throw refused(name + ": No such directory");
    current_ = target;
}

void ScriptedSession::makeDirectory(const std::string& name) {
    std::lock_guard guard(lock_);
    record("mkdir " + name);
    requireConnected();
    // insert() reports whether the path was new, which makes the check and the creation one step.
    if (!folders_.insert(pathOf(name)).second) throw refused(name + ": File exists");
}

void ScriptedSession::removeDirectory(const std::string& name) {
    std::lock_guard guard(lock_);
    record("rmdir " + name);
    requireConnected();
    if (!folders_.erase(pathOf(name))) throw refused(name + ": No such directory");
}

void ScriptedSession::deleteFile(const std::string& name) {
    std::lock_guard guard(lock_);
    record("delete " + name);
    requireConnected();
    // Links are tried only when no file has that path, so one call removes one entry.
    if (!files_.erase(pathOf(name)) && !links_.erase(pathOf(name))) throw refused(name + ": No such file");
}

void ScriptedSession::rename(const std::string& from, const std::string& to) {
    std::lock_guard guard(lock_);
    record("rename " + from + " " + to);
    requireConnected();
    // Looks among the files only, so a folder or a link is refused. An existing file at the new
    // path is overwritten.
    const auto file = files_.extract(pathOf(from));
    if (file.empty()) throw refused(from + ": No such file");
    files_[pathOf(to)] = file.mapped();
}

// The mode is recorded in octal, as people write it: 420 appears as "chmod 644 a.txt". Nothing is
// stored, and the name need not exist.
void ScriptedSession::chmod(const std::string& name, int mode) {
    std::ostringstream line;
    line << "chmod " << std::oct << mode << " " << name;
    std::lock_guard guard(lock_);
    record(line.str());
    requireConnected();
}

// Does not require a connection. Folders, links and unknown names give no size instead of an
// error.
std::optional<std::int64_t> ScriptedSession::size(const std::string& name) {
    std::lock_guard guard(lock_);
    record("size " + name);
    const auto found = files_.find(pathOf(name));
    if (found == files_.end()) return std::nullopt;
    return static_cast<std::int64_t>(found->second.size());
}

// Leaves no line in the record, so expected call lists need not allow for this check.
void ScriptedSession::checkClosedAndReconnect() {
    std::lock_guard guard(lock_);
    requireConnected();
}

std::vector<FileItem> ScriptedSession::list(bool dotFiles) {
    std::lock_guard guard(lock_);
    record("list");
    requireConnected();
    std::vector<FileItem> items;
    const auto add = [&](const std::string& path, bool folder, std::int64_t size) {
        // Only direct children of the current folder pass. The root is its own parent and would
        // otherwise be listed inside itself.
        if (path == "/" || parentOf(path) != current_) return;
        const std::string name = nameOf(path);
        if (!dotFiles && name.starts_with(".")) return;
        items.push_back(FileItem{.name = name, .isDirectory = folder, .size = size});
    };
    for (const std::string& folder : folders_)
        add(folder, true, -1);
    for (const auto& [path, target] : links_)
        add(path, true, -1);
    for (const auto& [path, contents] : files_)
        add(path, false, static_cast<std::int64_t>(contents.size()));
    // By name, as servers list.
    std::sort(items.begin(), items.end(),
              [](const FileItem& a, const FileItem& b) { return a.name < b.name; });
    // Sorted across all three collections, so folders, links and files come out mixed by name and
    // not in groups.
    return items;
}

// The file is written whole and progress is reported once, with the full size; the unnamed
// parameters have no effect. The callback runs with the lock held, so it must not call a method
// that locks this session.
void ScriptedSession::download(const std::string& remote, const std::filesystem::path& local, bool,
                               std::int64_t, const Progress& progress, std::optional<std::int64_t>) {
    std::lock_guard guard(lock_);
    record("get " + remote);
    requireConnected();
    const auto found = files_.find(pathOf(remote));
    if (found == files_.end()) throw refused(remote + ": No such file");
    std::ofstream(local, std::ios::binary) << found->second;
    if (progress) progress(static_cast<std::int64_t>(found->second.size()));
}

void ScriptedSession::upload(const std::filesystem::path& local, const std::string& remote, bool,
                             std::int64_t, bool, const std::string&, const Progress& progress) {
    // The local file is read before the lock is taken, so disk access does not hold up a test
    // reading the record.
    std::ifstream in(local, std::ios::binary);
    const std::string contents{std::istreambuf_iterator<char>(in), {}};
    std::lock_guard guard(lock_);
    record("put " + remote);
    requireConnected();
    // Replaces a file already at that path; the folder above is not checked.
    files_[pathOf(remote)] = contents;
    if (progress) progress(static_cast<std::int64_t>(contents.size()));
}

} // namespace qarvo
