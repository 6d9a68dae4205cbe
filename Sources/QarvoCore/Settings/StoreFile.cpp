/*
 * Reads a settings file whole and hands the text to a decoder, remembering in `damaged_` whether
 * any of it could not be used. The next write consults that flag: it first renames the old file,
 * then clears the flag, and only then replaces the contents. A store therefore has to call
 * readInto before write, or an undecodable file is replaced with no copy kept.
 */
#include "Settings/StoreFile.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Settings/RecordDecodeError.h"

#include <ctime>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

namespace qarvo {

namespace {

std::string utcTimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// "<name>.damaged-<time>", with a counter when that name is taken already.
std::filesystem::path asideName(const std::filesystem::path& path) {
    std::string base = path.string() + ".damaged-" + utcTimeStamp();
    std::filesystem::path candidate = base;
    // A second damaged copy within the same second ends in "-2", the next in "-3"; a rename onto a
    // taken name would replace the earlier copy.
    for (int n = 2; std::filesystem::exists(candidate); ++n)
        candidate = base + "-" + std::to_string(n);
    return candidate;
}

std::filesystem::path storeFolder(const std::optional<std::filesystem::path>& directory) {
    std::filesystem::path folder = directory ? *directory : AppPaths::applicationSupport();
    std::error_code ignored;
    // The error_code overload does not throw, so a folder that cannot be created does not stop the
    // store's construction.
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

} // namespace

StoreFile::StoreFile(const std::optional<std::filesystem::path>& directory, const std::string& name)
    : path_(storeFolder(directory) / name) {}

std::optional<std::string> StoreFile::read() const {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return contents.str();
}

bool StoreFile::readInto(const std::function<bool(const std::string&)>& decode) {
    const auto text = read();
    if (!text) {
        // A file that exists but cannot be read is as good as damaged: never replace it blindly.
        std::error_code error;
        if (std::filesystem::exists(path_, error)) damaged_ = true;
        return false;
    }
    try {
        // A false result still counts as read: the caller keeps what was understood, while the
        // flag makes the next write preserve the old file.
        damaged_ = !decode(*text);
        return true;
    } catch (const nlohmann::json::exception&) {
    } catch (const RecordDecodeError&) {
    }
    damaged_ = true;
    return false;
}

bool StoreFile::setAside() {
    std::error_code error;
    if (!std::filesystem::exists(path_, error)) return true;
    const auto aside = asideName(path_);
    std::filesystem::rename(path_, aside, error);
    if (error) {
        std::cerr << "qarvo: " << path_.string() << " could not be read and cannot be moved aside ("
                  << error.message() << "); it is left as it is\n";
        return false;
    }
    std::cerr << "qarvo: " << path_.string() << " could not be read; it was kept as " << aside.string()
              << "\n";
    return true;
}

bool StoreFile::write(const std::string& contents) {
    if (damaged_) {
        if (!setAside()) return false;
        // Cleared only after the move, so a failed move is tried again at the next write and later
        // saves do not set a good file aside.
        damaged_ = false;
    }
    try {
        AtomicFile::write(path_, contents, 0600);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace qarvo
