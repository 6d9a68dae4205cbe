#include "SSH/SFTPSession.h"

#include "FTP/FTPError.h"
#include "SSH/LossyUTF8.h"
#include "SSH/SFTPReader.h"
#include "SSH/SSHProcess.h"
#include "Settings/AppLanguage.h"

namespace qarvo {

namespace {

FTPError invalidResponse() {
    return FTPError(L("SFTP の応答が正しくありません.", "Invalid SFTP response."));
}

FTPError transferCancelled() {
    return FTPError(L("転送を中止しました.", "Transfer cancelled."));
}

std::uint32_t bigEndian32(std::span<const std::uint8_t> b) {
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 |
           std::uint32_t(b[3]);
}

[[noreturn]] void throwStatus(const SFTPSession::Reply& reply) {
    auto [code, message] = SFTPSession::parseStatus(reply.payload());
    throw SFTPStatusError(code, std::move(message));
}

} // namespace

SFTPSession::SFTPSession(std::shared_ptr<SSHProcess> process) : process_(std::move(process)) {
    SFTPPacket::begin(packet_, SFTPPacket::init);
    SFTPPacket::appendUInt32(packet_, 3);
    SFTPPacket::finish(packet_);
    sendPacket(packet_);
    // VERSION carries no id; its version and extensions are not needed.
    if (readPacket().type != SFTPPacket::version)
        throw FTPError(L("SFTP を始められません.", "Cannot start SFTP."));
}

void SFTPSession::retire() {
    usable_ = false;
    process_->terminate();
}

void SFTPSession::sendPacket(std::span<const std::uint8_t> frame) {
    if (!usable_) throw invalidResponse();
    process_->writeAll(frame);
}

SFTPSession::Reply SFTPSession::readPacket() {
    if (!usable_) throw invalidResponse();
    Reply reply;
    try {
        const std::uint32_t length = bigEndian32(process_->readExactly(4));
        if (length == 0 || length > SFTPPacket::maxLength) {
            // Nothing after this point can be trusted to start a frame.
            retire();
            throw invalidResponse();
        }
        reply.body = process_->readExactly(length);
    } catch (const FTPError&) {
        usable_ = false;
        throw;
    }
    reply.type = reply.body[0];
    return reply;
}

SFTPSession::Reply SFTPSession::waitReply(std::uint32_t id) {
    if (auto stashed = stash_.find(id); stashed != stash_.end()) {
        Reply reply = std::move(stashed->second);
        stash_.erase(stashed);
        return reply;
    }
    for (;;) {
        Reply reply = readPacket();
        if (reply.body.size() < 5) throw SFTPReader::Short();
        const std::uint32_t replyID = bigEndian32(std::span(reply.body).subspan(1, 4));
        reply.payloadAt = 5;
        if (replyID == id) return reply;
        stash_.insert_or_assign(replyID, std::move(reply));
    }
}

std::uint32_t SFTPSession::sendRequest(SFTPPacket::Type type, std::span<const std::uint8_t> text) {
    const std::uint32_t id = takeID();
    SFTPPacket::begin(packet_, type);
    SFTPPacket::appendUInt32(packet_, id);
    SFTPPacket::appendString(packet_, text);
    SFTPPacket::finish(packet_);
    sendPacket(packet_);
    return id;
}

std::uint32_t SFTPSession::sendRequest(SFTPPacket::Type type, std::span<const std::uint8_t> first,
                                       std::span<const std::uint8_t> second) {
    const std::uint32_t id = takeID();
    SFTPPacket::begin(packet_, type);
    SFTPPacket::appendUInt32(packet_, id);
    SFTPPacket::appendString(packet_, first);
    SFTPPacket::appendString(packet_, second);
    SFTPPacket::finish(packet_);
    sendPacket(packet_);
    return id;
}

std::uint32_t SFTPSession::sendRequest(SFTPPacket::Type type, std::span<const std::uint8_t> text,
                                       const Attrs& attrs) {
    const std::uint32_t id = takeID();
    SFTPPacket::begin(packet_, type);
    SFTPPacket::appendUInt32(packet_, id);
    SFTPPacket::appendString(packet_, text);
    Attrs::encode(attrs, packet_);
    SFTPPacket::finish(packet_);
    sendPacket(packet_);
    return id;
}

std::uint32_t SFTPSession::sendRequestWithEmptyAttrs(SFTPPacket::Type type,
                                                     std::span<const std::uint8_t> text) {
    return sendRequest(type, text, Attrs{});
}

std::uint32_t SFTPSession::sendOpen(std::span<const std::uint8_t> path, std::uint32_t flags) {
    const std::uint32_t id = takeID();
    SFTPPacket::begin(packet_, SFTPPacket::open);
    SFTPPacket::appendUInt32(packet_, id);
    SFTPPacket::appendString(packet_, path);
    SFTPPacket::appendUInt32(packet_, flags);
    SFTPPacket::appendUInt32(packet_, 0);
    SFTPPacket::finish(packet_);
    sendPacket(packet_);
    return id;
}

void SFTPSession::checkStatus(const Reply& reply) {
    if (reply.type != SFTPPacket::status) throw invalidResponse();
    auto [code, message] = parseStatus(reply.payload());
    if (code != SFTPPacket::statusOK) throw SFTPStatusError(code, std::move(message));
}

std::pair<std::uint32_t, std::string> SFTPSession::parseStatus(std::span<const std::uint8_t> payload) {
    SFTPReader reader(payload);
    const std::uint32_t code = reader.readUInt32();
    try {
        return {code, lossyUTF8(reader.readString())};
    } catch (const SFTPReader::Short&) {
        return {code, {}}; // a status without a message is valid
    }
}

Bytes SFTPSession::parseHandle(const Reply& reply) {
    if (reply.type == SFTPPacket::status) throwStatus(reply); // even code 0: a handle was needed
    if (reply.type != SFTPPacket::handle) throw invalidResponse();
    SFTPReader reader(reply.payload());
    auto handle = reader.readString();
    return Bytes(handle.begin(), handle.end());
}

void SFTPSession::parseNames(std::span<const std::uint8_t> payload, std::vector<Entry>& entries) {
    SFTPReader reader(payload);
    // Every entry takes at least twelve bytes, so a hostile count cannot outrun the payload.
    for (std::uint32_t count = reader.readUInt32(); count > 0; --count) {
        Entry entry;
        auto name = reader.readString();
        auto longName = reader.readString();
        entry.name.assign(name.begin(), name.end());
        entry.longName.assign(longName.begin(), longName.end());
        entry.attrs = Attrs::decode(reader);
        entries.push_back(std::move(entry));
    }
}

std::span<const std::uint8_t> SFTPSession::parseData(std::span<const std::uint8_t> payload) {
    SFTPReader reader(payload);
    return reader.readString();
}

Bytes SFTPSession::realpath(std::span<const std::uint8_t> path) {
    const Reply reply = waitReply(sendRequest(SFTPPacket::realpath, path));
    if (reply.type == SFTPPacket::status) throwStatus(reply);
    SFTPReader reader(reply.payload());
    if (reader.readUInt32() == 0) throw FTPError(L("フォルダが見つかりません.", "Folder not found."));
    auto name = reader.readString();
    return Bytes(name.begin(), name.end());
}

SFTPSession::Attrs SFTPSession::stat(std::span<const std::uint8_t> path, bool followLinks) {
    const Reply reply = waitReply(sendRequest(followLinks ? SFTPPacket::stat : SFTPPacket::lstat, path));
    if (reply.type == SFTPPacket::status) throwStatus(reply);
    SFTPReader reader(reply.payload());
    return Attrs::decode(reader);
}

void SFTPSession::simpleRequest(std::uint32_t id) {
    checkStatus(waitReply(id));
}

void SFTPSession::closeQuietly(std::span<const std::uint8_t> handle) {
    if (!usable_) return;
    try {
        waitReply(sendRequest(SFTPPacket::close, handle));
    } catch (...) {
        // The operation's own outcome is what counts.
    }
}

std::vector<SFTPSession::Entry> SFTPSession::readDirectory(std::span<const std::uint8_t> path) {
    const Bytes handle = parseHandle(waitReply(sendRequest(SFTPPacket::opendir, path)));
    std::vector<Entry> entries;
    try {
        for (;;) {
            const Reply reply = waitReply(sendRequest(SFTPPacket::readdir, handle));
            if (reply.type == SFTPPacket::status) {
                auto [code, message] = parseStatus(reply.payload());
                if (code == SFTPPacket::statusEOF) break;
                throw SFTPStatusError(code, std::move(message));
            }
            parseNames(reply.payload(), entries);
        }
    } catch (...) {
        closeQuietly(handle);
        throw;
    }
    closeQuietly(handle);
    return entries;
}

std::uint32_t SFTPSession::sendRead(std::span<const std::uint8_t> handle, std::uint64_t offset,
                                    std::uint32_t length) {
    const std::uint32_t id = takeID();
    SFTPPacket::begin(packet_, SFTPPacket::read);
    SFTPPacket::appendUInt32(packet_, id);
    SFTPPacket::appendString(packet_, handle);
    SFTPPacket::appendUInt64(packet_, offset);
    SFTPPacket::appendUInt32(packet_, length);
    SFTPPacket::finish(packet_);
    sendPacket(packet_);
    return id;
}

void SFTPSession::fillReadWindow(std::span<const std::uint8_t> handle, std::deque<PendingRead>& pending,
                                 std::uint64_t& nextOffset) {
    while (pending.size() < window) {
        pending.push_back({sendRead(handle, nextOffset, blockSize), nextOffset});
        nextOffset += blockSize;
    }
}

void SFTPSession::appendBlockRemainder(std::span<const std::uint8_t> handle, std::uint64_t blockOffset,
                                       bool& endOfFile) {
    while (block_.size() < blockSize && !endOfFile) {
        const auto wanted = static_cast<std::uint32_t>(blockSize - block_.size());
        const Reply reply = waitReply(sendRead(handle, blockOffset + block_.size(), wanted));
        if (reply.type == SFTPPacket::status) {
            auto [code, message] = parseStatus(reply.payload());
            if (code != SFTPPacket::statusEOF) throw SFTPStatusError(code, std::move(message));
            endOfFile = true;
            break;
        }
        if (reply.type != SFTPPacket::data) throw invalidResponse();
        auto data = parseData(reply.payload());
        if (data.size() > wanted) throw invalidResponse();
        // An empty answer that is not EOF leaves the block short; the next block then fails the
        // offset check instead of being written after a hole.
        if (data.empty()) break;
        block_.insert(block_.end(), data.begin(), data.end());
    }
}

void SFTPSession::downloadBlocks(std::span<const std::uint8_t> handle, std::uint64_t offset,
                                 const Consumer& consumer, const CancelCheck& cancelled) {
    std::deque<PendingRead> pending;
    std::uint64_t nextOffset = offset;
    std::uint64_t writePosition = offset;
    bool endOfFile = false;
    fillReadWindow(handle, pending, nextOffset);
    while (!pending.empty()) {
        if (cancelled()) throw transferCancelled();
        const PendingRead read = pending.front();
        pending.pop_front();
        const Reply reply = waitReply(read.id);
        if (reply.type == SFTPPacket::status) {
            auto [code, message] = parseStatus(reply.payload());
            if (code != SFTPPacket::statusEOF) throw SFTPStatusError(code, std::move(message));
            endOfFile = true;
        } else if (reply.type == SFTPPacket::data) {
            auto data = parseData(reply.payload());
            if (read.offset != writePosition || data.size() > blockSize) throw invalidResponse();
            std::span<const std::uint8_t> block = data;
            if (data.size() < blockSize) {
                block_.assign(data.begin(), data.end());
                appendBlockRemainder(handle, read.offset, endOfFile);
                block = block_;
            }
            consumer(block);
            writePosition += block.size();
        } else {
            throw invalidResponse();
        }
        if (endOfFile) {
            // Every later read must agree that the file has ended; data there means the end
            // reported earlier was false and the file would come out truncated.
            for (; !pending.empty(); pending.pop_front()) {
                const Reply late = waitReply(pending.front().id);
                if (late.type == SFTPPacket::data && !parseData(late.payload()).empty())
                    throw invalidResponse();
            }
        } else {
            fillReadWindow(handle, pending, nextOffset);
        }
    }
}

void SFTPSession::download(std::span<const std::uint8_t> path, std::int64_t offset, const Consumer& consumer,
                           const CancelCheck& cancelled) {
    const Bytes handle = parseHandle(waitReply(sendOpen(path, SFTPPacket::openRead)));
    try {
        downloadBlocks(handle, static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), consumer,
                       cancelled);
    } catch (...) {
        closeQuietly(handle);
        throw;
    }
    closeQuietly(handle);
}

void SFTPSession::awaitWrite(std::uint32_t id) {
    checkStatus(waitReply(id));
}

void SFTPSession::uploadChunks(std::span<const std::uint8_t> handle, std::uint64_t offset,
                               const Producer& producer, const CancelCheck& cancelled) {
    std::deque<std::uint32_t> pending;
    if (cancelled()) throw transferCancelled();
    for (;;) {
        const std::span<const std::uint8_t> chunk = producer();
        if (chunk.empty()) break;
        for (std::size_t at = 0; at < chunk.size(); at += blockSize) {
            const auto slice = chunk.subspan(at, std::min<std::size_t>(blockSize, chunk.size() - at));
            const std::uint32_t id = takeID();
            SFTPPacket::begin(packet_, SFTPPacket::write);
            SFTPPacket::appendUInt32(packet_, id);
            SFTPPacket::appendString(packet_, handle);
            SFTPPacket::appendUInt64(packet_, offset);
            SFTPPacket::appendString(packet_, slice);
            SFTPPacket::finish(packet_);
            sendPacket(packet_);
            pending.push_back(id);
            offset += slice.size();
            if (pending.size() >= window) {
                awaitWrite(pending.front());
                pending.pop_front();
            }
        }
        if (cancelled()) throw transferCancelled();
    }
    for (; !pending.empty(); pending.pop_front())
        awaitWrite(pending.front());
}

void SFTPSession::upload(std::span<const std::uint8_t> path, std::int64_t offset, bool truncate,
                         const Producer& producer, const CancelCheck& cancelled) {
    const std::uint32_t flags =
        SFTPPacket::openWrite | SFTPPacket::openCreate | (truncate ? SFTPPacket::openTruncate : 0);
    const Bytes handle = parseHandle(waitReply(sendOpen(path, flags)));
    try {
        uploadChunks(handle, static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), producer,
                     cancelled);
    } catch (...) {
        closeQuietly(handle);
        throw;
    }
    // Unlike a download, the server's answer to this CLOSE decides whether the file is whole.
    checkStatus(waitReply(sendRequest(SFTPPacket::close, handle)));
}

} // namespace qarvo
