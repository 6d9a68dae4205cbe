#include "SSH/SFTPSession.h"

#include "SSH/LossyUTF8.h"
#include "SSH/SFTPReader.h"
#include "SSH/SSHProcess.h"
#include "Session/FTPError.h"
#include "Session/SessionMessages.h"
#include "Settings/AppLanguage.h"

#include <limits>

namespace qarvo {

namespace {

FTPError invalidResponse() {
    return FTPError(SessionMessages::invalidSFTPResponse.text());
}

// A listing may take this much memory, as an FTP listing may take as many bytes.
constexpr std::size_t listingLimit = std::size_t{256} << 20;

FTPError transferCancelled() {
    return FTPError(SessionMessages::transferCancelled.text());
}

FTPError endedEarly(std::uint64_t arrived, std::uint64_t size) {
    const std::string got = std::to_string(arrived);
    const std::string wanted = std::to_string(size);
    return FTPError(L("ダウンロードが途中で終わりました (" + got + " / " + wanted +
                          " バイト). サーバーのファイルが変わったのかもしれません.",
                      "The download ended early (" + got + " of " + wanted +
                          " bytes); the file may have changed on the server."));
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
    frameStart_ = SFTPPacket::begin(packet_, SFTPPacket::init);
    SFTPPacket::appendUInt32(packet_, 3);
    endRequest();
    flush();
    // VERSION carries no id; of its extensions only the limits matter.
    const Reply version = readPacket();
    if (version.type != SFTPPacket::version)
        throw FTPError(L("SFTP を始められません.", "Cannot start SFTP."));
    if (offersLimits(version)) askLimits();
}

namespace {

constexpr std::string_view limitsExtension = "limits@openssh.com";

// The largest power of two a server limit allows, within what transfers use; 0 tells nothing.
std::uint32_t lengthWithin(std::uint64_t limit) {
    if (limit < SFTPSession::blockSize) return SFTPSession::blockSize;
    std::uint32_t length = SFTPSession::blockSize;
    while (length < SFTPSession::maxBlockSize && std::uint64_t(length) * 2 <= limit)
        length *= 2;
    return length;
}

} // namespace

bool SFTPSession::offersLimits(const Reply& version) {
    SFTPReader reader(version.payload());
    try {
        reader.readUInt32();
        while (reader.remaining() > 0) {
            const auto name = reader.readString();
            reader.readString();
            if (std::string_view(reinterpret_cast<const char*>(name.data()), name.size()) == limitsExtension)
                return true;
        }
    } catch (const SFTPReader::Short&) {
        // A garbled extension list offers nothing.
    }
    return false;
}

void SFTPSession::askLimits() {
    limitsID_ = beginRequest(SFTPPacket::extended);
    SFTPPacket::appendString(packet_, limitsExtension);
    endRequest();
    flush();
}

void SFTPSession::settleLimits() {
    if (!limitsID_) return;
    const Reply reply = waitReply(*std::exchange(limitsID_, std::nullopt));
    if (reply.type != SFTPPacket::extendedReply) return; // refused after all: the defaults hold
    try {
        SFTPReader reader(reply.payload());
        reader.readUInt64(); // the largest packet: only a WRITE's would come near it
        readLength_ = lengthWithin(reader.readUInt64());
    } catch (const SFTPReader::Short&) {
        // A short answer tells nothing.
    }
}

std::uint32_t SFTPSession::readLength() {
    settleLimits();
    return readLength_;
}

void SFTPSession::retire() {
    usable_ = false;
    process_->terminate();
}

void SFTPSession::sendPacket(std::span<const std::uint8_t> frame) {
    const std::span<const std::uint8_t> piece[1] = {frame};
    sendPieces(piece);
}

void SFTPSession::sendPieces(std::span<const std::span<const std::uint8_t>> pieces) {
    if (!usable_) throw invalidResponse();
    process_->writeAll(pieces);
}

std::uint32_t SFTPSession::beginRequest(SFTPPacket::Type type) {
    const std::uint32_t id = takeID();
    awaited_.insert(id);
    frameStart_ = SFTPPacket::begin(packet_, type);
    SFTPPacket::appendUInt32(packet_, id);
    return id;
}

void SFTPSession::endRequest(std::size_t trailing) {
    SFTPPacket::finish(packet_, frameStart_, trailing);
}

void SFTPSession::flush() {
    // Sent or not, the requests built so far are done with.
    struct Clear {
        Bytes& packet;
        ~Clear() { packet.clear(); }
    } clear{packet_};
    sendPacket(packet_);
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
        // The spare body keeps its size from the last frame, so a run of equal blocks is read
        // without clearing memory first.
        reply.body = std::move(spareBody_);
        reply.body.resize(length);
        process_->readExactly(std::span(reply.body));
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
        if (discarded_.erase(replyID)) {
            spareBody_ = std::move(reply.body);
            continue;
        }
        // Every reply answers a request still waiting for one; anything else means the stream
        // is not what we think it is, and nothing read from it can be trusted.
        if (!awaited_.erase(replyID)) {
            retire();
            throw invalidResponse();
        }
        if (replyID == id) return reply;
        stash_.emplace(replyID, std::move(reply));
    }
}

// Replies that will still come for requests nobody waits for any longer are dropped on arrival
// instead of being kept for the life of the channel.
void SFTPSession::discard(std::uint32_t id) {
    if (stash_.erase(id) == 0 && awaited_.erase(id) != 0) discarded_.insert(id);
}

std::uint32_t SFTPSession::appendRequest(SFTPPacket::Type type, std::span<const std::uint8_t> text) {
    const std::uint32_t id = beginRequest(type);
    SFTPPacket::appendString(packet_, text);
    endRequest();
    return id;
}

std::uint32_t SFTPSession::sendRequest(SFTPPacket::Type type, std::span<const std::uint8_t> text) {
    const std::uint32_t id = appendRequest(type, text);
    flush();
    return id;
}

std::uint32_t SFTPSession::sendRequest(SFTPPacket::Type type, std::span<const std::uint8_t> first,
                                       std::span<const std::uint8_t> second) {
    const std::uint32_t id = beginRequest(type);
    SFTPPacket::appendString(packet_, first);
    SFTPPacket::appendString(packet_, second);
    endRequest();
    flush();
    return id;
}

std::uint32_t SFTPSession::sendRequest(SFTPPacket::Type type, std::span<const std::uint8_t> text,
                                       const Attrs& attrs) {
    const std::uint32_t id = beginRequest(type);
    SFTPPacket::appendString(packet_, text);
    Attrs::encode(attrs, packet_);
    endRequest();
    flush();
    return id;
}

std::uint32_t SFTPSession::sendRequestWithEmptyAttrs(SFTPPacket::Type type,
                                                     std::span<const std::uint8_t> text) {
    return sendRequest(type, text, Attrs{});
}

std::uint32_t SFTPSession::appendOpen(std::span<const std::uint8_t> path, std::uint32_t flags) {
    const std::uint32_t id = beginRequest(SFTPPacket::open);
    SFTPPacket::appendString(packet_, path);
    SFTPPacket::appendUInt32(packet_, flags);
    SFTPPacket::appendUInt32(packet_, 0);
    endRequest();
    return id;
}

std::uint32_t SFTPSession::sendOpen(std::span<const std::uint8_t> path, std::uint32_t flags) {
    const std::uint32_t id = appendOpen(path, flags);
    flush();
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

// The protocol allows handles of at most 256 bytes; a longer one is a framing error, as it is to
// OpenSSH, and ends the channel.
Bytes SFTPSession::takeHandle(std::uint32_t id) {
    Bytes handle = parseHandle(waitReply(id));
    if (handle.size() > maxHandleLength) {
        retire();
        throw invalidResponse();
    }
    return handle;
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
    return parseRealpath(waitReply(sendRequest(SFTPPacket::realpath, path)));
}

std::pair<Bytes, SFTPSession::Attrs> SFTPSession::realpathAndStat(std::span<const std::uint8_t> path) {
    const std::uint32_t realpathID = appendRequest(SFTPPacket::realpath, path);
    const std::uint32_t statID = appendStat(path, true);
    flush();
    // Both replies are taken before either can throw, so none is left waiting.
    const Reply canonical = waitReply(realpathID);
    const Reply attrs = waitReply(statID);
    return {parseRealpath(canonical), parseAttrs(attrs)};
}

Bytes SFTPSession::parseRealpath(const Reply& reply) {
    if (reply.type == SFTPPacket::status) throwStatus(reply);
    SFTPReader reader(reply.payload());
    if (reader.readUInt32() == 0) throw FTPError(L("フォルダが見つかりません.", "Folder not found."));
    auto name = reader.readString();
    return Bytes(name.begin(), name.end());
}

std::uint32_t SFTPSession::appendStat(std::span<const std::uint8_t> path, bool followLinks) {
    const std::uint32_t id = beginRequest(followLinks ? SFTPPacket::stat : SFTPPacket::lstat);
    SFTPPacket::appendString(packet_, path);
    endRequest();
    return id;
}

SFTPSession::Attrs SFTPSession::parseAttrs(const Reply& reply) {
    if (reply.type == SFTPPacket::status) throwStatus(reply);
    SFTPReader reader(reply.payload());
    return Attrs::decode(reader);
}

SFTPSession::Attrs SFTPSession::stat(std::span<const std::uint8_t> path, bool followLinks) {
    const std::uint32_t id = appendStat(path, followLinks);
    flush();
    return parseAttrs(waitReply(id));
}

std::vector<std::optional<SFTPSession::Attrs>> SFTPSession::statAll(std::span<const Bytes> paths,
                                                                    bool followLinks) {
    std::vector<std::optional<Attrs>> result(paths.size());
    std::deque<std::uint32_t> pending;
    std::size_t sent = 0;
    for (std::size_t answered = 0; answered < paths.size(); ++answered) {
        // Topped up in batches, each batch one write.
        if (pending.size() <= statWindow / 2 && sent < paths.size()) {
            for (; sent < paths.size() && pending.size() < statWindow; ++sent)
                pending.push_back(appendStat(paths[sent], followLinks));
            flush();
        }
        const std::uint32_t id = pending.front();
        pending.pop_front();
        try {
            result[answered] = parseAttrs(waitReply(id));
        } catch (const SFTPStatusError&) {
            // No attributes for this one; the others still count.
        }
    }
    return result;
}

void SFTPSession::simpleRequest(std::uint32_t id) {
    checkStatus(waitReply(id));
}

void SFTPSession::settle() {
    std::vector<std::uint32_t> unanswered(discarded_.begin(), discarded_.end());
    discarded_.clear();
    awaited_.insert(unanswered.begin(), unanswered.end());
    for (const std::uint32_t id : unanswered)
        waitReply(id);
}

void SFTPSession::closeQuietly(std::span<const std::uint8_t> handle) {
    if (!usable_) return;
    try {
        waitReply(sendRequest(SFTPPacket::close, handle));
    } catch (...) {
        // The operation's own outcome is what counts.
    }
}

void SFTPSession::awaitQuietly(std::uint32_t id) {
    if (!usable_) return;
    try {
        waitReply(id);
    } catch (...) {
        // The operation's own outcome is what counts.
    }
}

void SFTPSession::closeUnawaited(std::span<const std::uint8_t> handle) {
    if (usable_) discard(sendRequest(SFTPPacket::close, handle));
}

bool SFTPSession::appendNames(const Reply& reply, std::vector<Entry>& entries) {
    if (reply.type == SFTPPacket::status) {
        auto [code, message] = parseStatus(reply.payload());
        if (code == SFTPPacket::statusEOF) return false;
        throw SFTPStatusError(code, std::move(message));
    }
    parseNames(reply.payload(), entries);
    return true;
}

std::vector<SFTPSession::Entry> SFTPSession::readDirectory(std::span<const std::uint8_t> path) {
    const Bytes handle = takeHandle(sendRequest(SFTPPacket::opendir, path));
    std::vector<Entry> entries;
    std::size_t memory = 0;
    try {
        // Reads go out in pairs: a folder that fits one reply is read to its end in one round
        // trip (a read past the end only finds the end again). Both replies are taken before
        // either can throw.
        for (bool more = true; more;) {
            const std::uint32_t first = appendRequest(SFTPPacket::readdir, handle);
            const std::uint32_t second = appendRequest(SFTPPacket::readdir, handle);
            flush();
            const Reply firstReply = waitReply(first);
            const Reply secondReply = waitReply(second);
            const std::size_t before = entries.size();
            more = appendNames(firstReply, entries) && appendNames(secondReply, entries);
            memory +=
                firstReply.body.size() + secondReply.body.size() + (entries.size() - before) * sizeof(Entry);
            if (memory > listingLimit)
                throw FTPError(L("ファイル一覧が大きすぎます (256 MiB 超)",
                                 "The file list is too large (over 256 MiB)"));
        }
    } catch (...) {
        closeQuietly(handle);
        throw;
    }
    closeUnawaited(handle);
    return entries;
}

std::uint32_t SFTPSession::appendRead(std::span<const std::uint8_t> handle, std::uint64_t offset,
                                      std::uint32_t length) {
    const std::uint32_t id = beginRequest(SFTPPacket::read);
    SFTPPacket::appendString(packet_, handle);
    SFTPPacket::appendUInt64(packet_, offset);
    SFTPPacket::appendUInt32(packet_, length);
    endRequest();
    return id;
}

std::uint32_t SFTPSession::sendRead(std::span<const std::uint8_t> handle, std::uint64_t offset,
                                    std::uint32_t length) {
    const std::uint32_t id = appendRead(handle, offset, length);
    flush();
    return id;
}

// Up to the expected end the reads ask for just what is there; past it one read at a time looks
// for the end, so a small file costs a couple of reads instead of a whole window.
void SFTPSession::fillReadWindow(std::span<const std::uint8_t> handle, std::deque<PendingRead>& pending,
                                 ReadPlan& plan) {
    bool added = false;
    const std::size_t depth = windowFor(readLength_);
    while (pending.size() < depth) {
        std::uint32_t length = readLength_;
        if (plan.nextOffset < plan.expectedEnd)
            length = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(readLength_, plan.expectedEnd - plan.nextOffset));
        else if (std::exchange(plan.probing, true))
            break;
        pending.push_back({appendRead(handle, plan.nextOffset, length), plan.nextOffset, length});
        plan.nextOffset += length;
        added = true;
    }
    if (added) flush();
}

void SFTPSession::appendBlockRemainder(std::span<const std::uint8_t> handle, const PendingRead& read,
                                       bool& endOfFile) {
    while (block_.size() < read.length && !endOfFile) {
        const auto wanted = static_cast<std::uint32_t>(read.length - block_.size());
        const Reply reply = waitReply(sendRead(handle, read.offset + block_.size(), wanted));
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

std::uint64_t SFTPSession::downloadBlocks(std::span<const std::uint8_t> handle, ReadPlan plan,
                                          const Consumer& consumer, const CancelCheck& cancelled) {
    std::deque<PendingRead> pending;
    struct Abandon {
        SFTPSession& session;
        std::deque<PendingRead>& reads;
        ~Abandon() {
            for (const auto& read : reads)
                session.discard(read.id);
        }
    } abandon{*this, pending};
    std::uint64_t writePosition = plan.nextOffset;
    bool endOfFile = false;
    fillReadWindow(handle, pending, plan);
    while (!pending.empty()) {
        if (cancelled()) throw transferCancelled();
        const PendingRead read = pending.front();
        pending.pop_front();
        Reply reply = waitReply(read.id);
        if (reply.type == SFTPPacket::status) {
            auto [code, message] = parseStatus(reply.payload());
            if (code != SFTPPacket::statusEOF) throw SFTPStatusError(code, std::move(message));
            endOfFile = true;
        } else if (reply.type == SFTPPacket::data) {
            auto data = parseData(reply.payload());
            if (read.offset != writePosition || data.size() > read.length) throw invalidResponse();
            std::span<const std::uint8_t> block = data;
            if (data.size() < read.length) {
                block_.assign(data.begin(), data.end());
                appendBlockRemainder(handle, read, endOfFile);
                block = block_;
            }
            // Data past the expected end: the file has grown since its size was asked.
            if (read.offset >= plan.expectedEnd && !block.empty())
                plan.expectedEnd = std::numeric_limits<std::uint64_t>::max();
            consumer(block);
            writePosition += block.size();
            spareBody_ = std::move(reply.body);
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
            fillReadWindow(handle, pending, plan);
        }
    }
    return writePosition;
}

std::optional<std::uint64_t> SFTPSession::expectedSize(std::uint32_t statID) {
    try {
        const Reply reply = waitReply(statID);
        if (reply.type != SFTPPacket::attrs) return std::nullopt;
        SFTPReader reader(reply.payload());
        const Attrs attrs = Attrs::decode(reader);
        if (!attrs.size || *attrs.size < 0) return std::nullopt;
        if (attrs.permissions && (*attrs.permissions & Attrs::typeMask) != Attrs::typeRegular)
            return std::nullopt;
        return static_cast<std::uint64_t>(*attrs.size);
    } catch (const SFTPReader::Short&) {
        return std::nullopt; // only a hint: the reads find the real end either way
    }
}

std::optional<std::int64_t> SFTPSession::download(std::span<const std::uint8_t> path, std::int64_t offset,
                                                  const Consumer& consumer, const CancelCheck& cancelled) {
    // The size, asked for in the same write as the OPEN, costs no round trip of its own.
    const std::uint32_t statID = beginRequest(SFTPPacket::stat);
    SFTPPacket::appendString(packet_, path);
    endRequest();
    const std::uint32_t openID = appendOpen(path, SFTPPacket::openRead);
    flush();
    settleLimits();
    const std::optional<std::uint64_t> size = expectedSize(statID);
    const Bytes handle = takeHandle(openID);
    ReadPlan plan{static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)),
                  size.value_or(std::numeric_limits<std::uint64_t>::max())};
    std::uint64_t end = 0;
    try {
        end = downloadBlocks(handle, plan, consumer, cancelled);
    } catch (...) {
        closeQuietly(handle);
        throw;
    }
    // Every byte is in; closing a file that was only read can fail in no way that matters.
    closeUnawaited(handle);
    // An end before the size told is a short file, not the whole one (more is a file that grew).
    if (!size) return std::nullopt;
    if (end < *size) throw endedEarly(end, *size);
    return static_cast<std::int64_t>(*size);
}

void SFTPSession::awaitWrite(std::uint32_t id) {
    checkStatus(waitReply(id));
}

// Up to `room` WRITEs of the data's first slices, headers and data gathered into one write.
std::size_t SFTPSession::sendWrites(std::span<const std::uint8_t> handle, std::uint64_t& offset,
                                    std::span<const std::uint8_t> data, std::size_t room,
                                    std::deque<std::uint32_t>& pending) {
    std::size_t frameStarts[window];
    std::span<const std::uint8_t> slices[window];
    std::size_t count = 0;
    std::size_t taken = 0;
    for (; count < std::min(room, window) && taken < data.size(); ++count) {
        const auto slice = data.subspan(taken, std::min<std::size_t>(blockSize, data.size() - taken));
        const std::uint32_t id = beginRequest(SFTPPacket::write);
        SFTPPacket::appendString(packet_, handle);
        SFTPPacket::appendUInt64(packet_, offset);
        SFTPPacket::appendUInt32(packet_, static_cast<std::uint32_t>(slice.size()));
        endRequest(slice.size());
        frameStarts[count] = frameStart_;
        slices[count] = slice;
        pending.push_back(id);
        offset += slice.size();
        taken += slice.size();
    }
    std::span<const std::uint8_t> pieces[2 * window];
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t end = i + 1 < count ? frameStarts[i + 1] : packet_.size();
        pieces[2 * i] = std::span<const std::uint8_t>(packet_).subspan(frameStarts[i], end - frameStarts[i]);
        pieces[2 * i + 1] = slices[i];
    }
    struct Clear {
        Bytes& packet;
        ~Clear() { packet.clear(); }
    } clear{packet_};
    sendPieces(std::span(pieces, 2 * count));
    return taken;
}

void SFTPSession::uploadChunks(std::span<const std::uint8_t> handle, std::uint64_t offset,
                               const Producer& producer, const CancelCheck& cancelled,
                               std::optional<std::uint32_t>& closeID) {
    std::deque<std::uint32_t> pending;
    const std::size_t depth = windowFor(blockSize);
    struct Abandon {
        SFTPSession& session;
        std::deque<std::uint32_t>& writes;
        ~Abandon() {
            for (const auto id : writes)
                session.discard(id);
        }
    } abandon{*this, pending};
    if (cancelled()) throw transferCancelled();
    for (;;) {
        const std::span<const std::uint8_t> chunk = producer();
        if (chunk.empty()) break;
        for (std::size_t at = 0; at < chunk.size();) {
            at += sendWrites(handle, offset, chunk.subspan(at), depth - pending.size(), pending);
            if (pending.size() >= depth) {
                awaitWrite(pending.front());
                pending.pop_front();
            }
        }
        if (cancelled()) throw transferCancelled();
    }
    // A server answers one handle's requests in the order they came, so the CLOSE goes out at
    // once instead of one round trip later; its answer still comes after every write's.
    closeID = sendRequest(SFTPPacket::close, handle);
    for (; !pending.empty(); pending.pop_front())
        awaitWrite(pending.front());
}

void SFTPSession::upload(std::span<const std::uint8_t> path, std::int64_t offset, bool truncate,
                         const Producer& producer, const CancelCheck& cancelled) {
    const std::uint32_t flags =
        SFTPPacket::openWrite | SFTPPacket::openCreate | (truncate ? SFTPPacket::openTruncate : 0);
    const std::uint32_t openID = sendOpen(path, flags);
    settleLimits();
    const Bytes handle = takeHandle(openID);
    std::optional<std::uint32_t> closeID;
    try {
        uploadChunks(handle, static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), producer,
                     cancelled, closeID);
    } catch (...) {
        if (closeID)
            awaitQuietly(*closeID);
        else
            closeQuietly(handle);
        throw;
    }
    // Unlike a download, the server's answer to this CLOSE decides whether the file is whole.
    checkStatus(waitReply(*closeID));
}

} // namespace qarvo
