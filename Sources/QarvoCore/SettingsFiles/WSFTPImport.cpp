/*
 * Rebuilds a site list from INI text: textOf brings the bytes to a single text, importWSFTP feeds
 * it line by line to a SiteReader, and finish hands over the result. The reader holds at most one
 * open host, with its password beside it; a section line closes that host and may open the next,
 * while key lines fill in the open one. A host joins the list only when it is closed, so finish
 * must follow the last line.
 */
#include "SettingsFiles/WSFTPImport.h"

#include "SettingsFiles/SettingsIOError.h"
#include "SettingsFiles/SettingsStrings.h"
#include "SettingsFiles/TextDecoding.h"

#include <optional>

namespace qarvo::SettingsIO {
namespace {

std::string keyOf(std::string_view text) {
    std::string key;
    for (const char c : TextDecoding::lowercased(text))
        if (c != ' ' && c != '\t' && c != '\n') key += c;
    return key;
}

// Drops every quote, not just an outer pair, so "C:\a" in quotes becomes C:\a.
std::string withoutQuotes(std::string_view text) {
    std::string value;
    for (const char c : text)
        if (c != '"') value += c;
    return value;
}

class SiteReader {
public:
    SiteReader(const HostSetting& defaultSetting, const std::string& userMailAdrs)
        : defaultSetting_(defaultSetting), userMailAdrs_(userMailAdrs) {}

    void line(const std::string& text) {
        if (text.starts_with('[')) {
            startSection(text);
        } else if (host_) {
            // Splits at the first equals sign, so a value may contain more of them; a line without
            // one is ignored.
            const std::size_t equals = text.find('=');
            if (equals != std::string::npos)
                setValue(keyOf(text.substr(0, equals)), withoutQuotes(text.substr(equals + 1)));
        }
    }

    WSFTPSites finish() {
        finishHost();
        return std::move(sites_);
    }

private:
    void startSection(const std::string& text) {
        finishHost();
        // The previous host is already closed here and none is opened, so the keys of this section
        // are skipped.
        if (TextDecoding::lowercased(text) == "[_config_]") return;
        host_ = defaultSetting_;
        // The copied id must be replaced: passwords are keyed by id, and hosts sharing one would
        // overwrite each other's entry.
        host_->id = HostSetting().id;
        // The section line without its first and last characters, whatever they are.
        const std::u32string scalars = TextDecoding::scalarsOf(text);
        host_->hostName =
            scalars.size() >= 2 ? TextDecoding::utf8Of(scalars.substr(1, scalars.size() - 2)) : std::string();
        password_.clear();
    }

    void setValue(const std::string& key, const std::string& value) {
        if (key == "host") {
            host_->hostAdrs = value;
        } else if (key == "uid") {
            host_->userName = value;
            if (value == "anonymous") password_ = userMailAdrs_;
        } else if (key == "locdir") {
            host_->localInitDir = value;
        } else if (key == "dir") {
            host_->remoteInitDir = value;
        } else if (key == "pasvmode") {
            host_->pasv = parseDecimal(value) != 0;
        } else if (key == "firewall") {
            host_->fireWall = parseDecimal(value) != 0;
        }
    }

    void finishHost() {
        if (!host_) return;
        // The id is read before the host is moved from.
        sites_.passwords[host_->id] = password_;
        sites_.nodes.push_back(HostNode::host(std::move(*host_)));
        // A moved-from optional still counts as filled, so without the reset the next call would
        // add the host again.
        host_.reset();
    }

    const HostSetting& defaultSetting_;
    const std::string& userMailAdrs_;
    std::optional<HostSetting> host_;
    std::string password_;
    WSFTPSites sites_;
};

// Notepad saves WS_FTP.INI as UTF-8 with a byte-order mark or as UTF-16 ("Unicode"); the lines
// are read from UTF-8 or code page 932 bytes.
std::string textOf(std::string_view data) {
    // Without a mark, a zero byte beside a nonzero one gives the order away: "[" is 5B 00 in
    // little-endian and 00 5B in big-endian.
    const bool littleEndian =
        data.starts_with("\xFF\xFE") || (data.size() >= 2 && data[0] != 0 && data[1] == 0);
    const bool bigEndian = data.starts_with("\xFE\xFF") || (data.size() >= 2 && data[0] == 0 && data[1] != 0);
    if (!littleEndian && !bigEndian) {
        // A mark left in place would hide the "[" that line() expects at the start of a section
        // line.
        if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
        return std::string(data);
    }
    if (data.starts_with("\xFF\xFE") || data.starts_with("\xFE\xFF")) data.remove_prefix(2);
    const auto text = littleEndian ? TextDecoding::fromUTF16LE(data) : TextDecoding::fromUTF16BE(data);
    if (!text) throw SettingsIOError(SettingsIOError::Kind::unreadable);
    return *text;
}

} // namespace

WSFTPSites importWSFTP(std::string_view data, const HostSetting& defaultSetting,
                       const std::string& userMailAdrs) {
    SiteReader reader(defaultSetting, userMailAdrs);
    const std::string text = textOf(data);
    for (const std::string_view line : textLines(text))
        reader.line(decodeSettingString(line));
    return reader.finish();
}

} // namespace qarvo::SettingsIO
