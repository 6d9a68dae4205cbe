// The listing of the current remote folder: command choice, the raw listing over a data
// connection, the server's name code learnt from it, and the parsed entries.
#include "FTP/FTPSession.h"
#include "Platform/SafeName.h"
#include "Session/FTPError.h"
#include "Settings/AppLanguage.h"
#include "Text/FileItem.h"
#include "Text/FileNameCodec.h"
#include "Text/ListParser.h"
#include "Text/ListingState.h"
#include "Text/NameCodeDetector.h"

#include <algorithm>

namespace qarvo {
namespace {

constexpr size_t listingChunk = 65536;
// A listing is held whole in memory; past this it is refused rather than exhausting memory.
constexpr size_t maximumListing = 256u << 20;

} // namespace

std::vector<FileItem> FTPSession::list(bool dotFiles) {
    unsafeNames_.clear();
    resetCancel();
    prepareFor("");
    const std::string commandText = listCommand(dotFiles);
    setType("A");
    std::vector<std::uint8_t> listing;
    const DataBody receive = [&](Socket& data, const FTPReply&) { receiveListing(data, listing); };
    try {
        transferData(commandText, receive);
    } catch (const FTPError& error) {
        // A NonStop server answers an empty folder with 550.
        if (setting.hostType == HostType::tandem && error.kind() == FTPError::Kind::refused &&
            error.replyCode() == 550)
            return {};
        // A server may announce MLST and still refuse MLSD (a denied command): LIST from now on.
        if (commandText != "MLSD" || error.kind() != FTPError::Kind::refused || error.replyCode() / 100 != 5)
            throw;
        mlsdRefused_ = true;
        listing.clear();
        transferData(listCommand(dotFiles), receive);
    }
    const std::string count = std::to_string(listing.size());
    log(LogKind::info, L("ファイル一覧の取得は正常終了しました. (" + count + " Bytes)",
                         "Download file list successful. (" + count + " Bytes)"));
    if (options_.debugConsole) {
        auto start = listing.begin();
        while (start != listing.end()) {
            auto end = std::find(start, listing.end(), '\n');
            if (end != start)
                log(LogKind::debug, debugByteStrings({&*start, static_cast<size_t>(end - start)}));
            start = end == listing.end() ? end : end + 1;
        }
    }
    detectNameCode(listing);
    const std::string text = FileNameCodec::decodeListing(std::span<const std::uint8_t>(listing), encoding_);
    // The raw bytes are done with: a large listing is not held twice while it is parsed.
    std::vector<std::uint8_t>().swap(listing);
    std::vector<FileItem> items =
        ListParser::parse(text, std::chrono::system_clock::now(), setting.hostType, &unsafeNames_);
    if (encoding_ == KanjiCode::smbHex || encoding_ == KanjiCode::smbCap) {
        for (auto& item : items)
            item.name = FileNameCodec::listedName(item.name, encoding_);
        // An escape can spell "/" or NUL, which a listed name cannot hold: such a name would
        // reach outside its folder once it becomes part of a path.
        std::erase_if(items, [this](const FileItem& item) {
            if (SafeName::isSingleComponent(item.name)) return false;
            SafeName::report(unsafeNames_, item.name, item.isDirectory);
            return true;
        });
    }
    return items;
}

void FTPSession::receiveListing(Socket& data, std::vector<std::uint8_t>& listing) {
    std::vector<std::uint8_t> chunk(listingChunk);
    for (size_t n; (n = data.read(chunk.data(), chunk.size())) > 0;) {
        if (listing.size() + n > maximumListing)
            throw FTPError(
                L("ファイル一覧が大きすぎます (256 MiB 超)", "The file list is too large (over 256 MiB)"));
        listing.insert(listing.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    }
}

void FTPSession::detectNameCode(std::span<const std::uint8_t> listing) {
    if (encoding_ != KanjiCode::noConversion) return;
    if (std::any_of(listing.begin(), listing.end(), [](std::uint8_t byte) { return byte >= 0x80; }))
        encoding_ = NameCodeDetector::detect(listing);
}

} // namespace qarvo
