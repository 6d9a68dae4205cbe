/*
 * Prepares a scripted FTP server with a fixed folder tree and reads back what a client did there.
 * The constructor turns the wanted PWD behaviour into script options, and connect() logs a session
 * in through host(). Tests then have two records: acts() reads the file the script writes, and
 * changesAfterReconnecting() filters the commands the server received. The user name "tester" ties
 * host() to that filter, which finds logins by it.
 */
#include "UnnamedFolderServer.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace qarvo::test {
namespace {

// Each key is a folder's full path and each value its listing lines. Files of the same name differ
// in size by folder: b.txt has 18 bytes in /home/u, 22 in /home/u/sub and 24 in /home/u/other, so
// a listing shows which folder it came from.
const char* const treeJSON = R"({
    "/home": ["drwxr-xr-x 2 u g 0 Jan 01 2020 u"],
    "/home/u": ["drwxr-xr-x 2 u g 0 Jan 01 2020 sub", "drwxr-xr-x 2 u g 0 Jan 01 2020 other",
                "drwxr-xr-x 2 u g 0 Jan 01 2020 deeper", "-rw-r--r-- 1 u g 18 Jan 01 2020 b.txt",
                "-rw-r--r-- 1 u g 18 Jan 01 2020 d.txt"],
    "/home/u/sub": ["drwxr-xr-x 2 u g 0 Jan 01 2020 deeper", "-rw-r--r-- 1 u g 22 Jan 01 2020 b.txt",
                    "-rw-r--r-- 1 u g 22 Jan 01 2020 d.txt", "-rw-r--r-- 1 u g 22 Jan 01 2020 e.txt"],
    "/home/u/sub/deeper": ["-rw-r--r-- 1 u g 29 Jan 01 2020 c.txt", "-rw-r--r-- 1 u g 29 Jan 01 2020 f.txt",
                           "-rw-r--r-- 1 u g 29 Jan 01 2020 g.txt", "-rw-r--r-- 1 u g 29 Jan 01 2020 h.txt"],
    "/home/u/other": ["-rw-r--r-- 1 u g 24 Jan 01 2020 b.txt"],
    "/home/u/deeper": ["-rw-r--r-- 1 u g 26 Jan 01 2020 c.txt"]})";

} // namespace

const std::string UnnamedFolderServer::lostMessage =
    "Not done: the session could not return to its folder after reconnecting. Name a folder by its full "
    "path, or connect again.";

UnnamedFolderServer::UnnamedFolderServer(std::vector<std::string> options, Names names) {
    // The script gets the tree as a file path, so the file has to be there before the server
    // starts.
    writeFile(dir / "tree.json", treeJSON);
    options.insert(options.end(), {"--tree", (dir / "tree.json").string(), "--home", "/home/u", "--acts",
                                   (dir / "acts").string()});
    // A 257 reply normally carries the path in double quotes; this one has none, so a client
    // cannot take the folder from it. afterADrop needs this option as well as the next, never
    // needs this one alone, and always passes neither.
    if (names != Names::always) options.insert(options.end(), {"--pwd", "257 /home/u is the current folder"});
    if (names == Names::afterADrop) options.push_back("--named-after-drop");
    server = std::make_unique<ScriptedServer>("listing_ftp_server.py", options);
}

HostSetting UnnamedFolderServer::host(const std::string& startFolder) const {
    HostSetting setting = ftpHost("127.0.0.1", server->port(), "tester");
    setting.remoteInitDir = startFolder;
    return setting;
}

std::unique_ptr<FTPClient> UnnamedFolderServer::connect(const std::string& startFolder) {
    auto client = makeSession(host(startFolder), testOptions(), log);
    // When the login throws, the unique_ptr frees the session and the caller gets nothing.
    client->connect("secret");
    return client;
}

std::vector<std::string> UnnamedFolderServer::acts() const {
    std::vector<std::string> lines;
    // Opened afresh at each call, so it shows the acts written so far; a file that does not exist
    // yet gives an empty list.
    std::ifstream file(dir / "acts");
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> UnnamedFolderServer::changesAfterReconnecting() const {
    const auto all = server->commands();
    const auto first = std::find(all.begin(), all.end(), "USER tester");
    std::vector<std::string> changes;
    // Without a first login there is nothing to search behind, and first + 1 would step past the
    // end.
    if (first == all.end()) return changes;
    // The search for the second login starts just after the first; when there is none it yields
    // the end and nothing is copied. From USER tester, CWD sub, USER tester, CWD /home/u, CDUP the
    // result is CWD /home/u, CDUP.
    std::copy_if(std::find(first + 1, all.end(), "USER tester"), all.end(), std::back_inserter(changes),
                 [](const std::string& line) { return line.starts_with("CWD") || line == "CDUP"; });
    return changes;
}

} // namespace qarvo::test
