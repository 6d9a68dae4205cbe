#pragma once
// The client side of SFTP version 3 over the pipes of one ssh child started with the sftp
// subsystem: framing, request ids, replies matched to the requests still waiting for one (replies
// for other waiting ids wait in a stash, any other id ends the channel), the remote file-system
// requests, and pipelined downloads and uploads.
// Not for two threads at once; another thread stops it only by terminating the process.
#include "Platform/Bytes.h"
#include "SSH/SFTPAttrs.h"
#include "SSH/SFTPPacket.h"
#include "SSH/SFTPStatusError.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qarvo {

class SSHProcess;

class SFTPSession {
public:
    using Attrs = SFTPAttrs;
    using StatusError = SFTPStatusError;

    struct Entry {
        Bytes name;
        Bytes longName; // the server's ls-style line
        Attrs attrs;
    };

    // One received frame: its type, and the payload after the type byte (from waitReply: after
    // the id as well).
    struct Reply {
        std::uint8_t type = 0;
        Bytes body;                // the frame body, type byte included
        std::size_t payloadAt = 1; // where the payload starts in body

        std::span<const std::uint8_t> payload() const { return std::span(body).subspan(payloadAt); }
    };

    // Called with each block of a download, in file order; may throw to end the transfer.
    using Consumer = std::function<void(std::span<const std::uint8_t> block)>;
    // The next chunk of an upload, valid until the next call; empty at the end. May throw.
    using Producer = std::function<std::span<const std::uint8_t>()>;
    // Whether the user has cancelled; asked between replies.
    using CancelCheck = std::function<bool()>;

    // Block size and requests in flight of a transfer. When the server tells its limits, READs
    // grow to the largest power of two it takes, up to maxBlockSize; WRITEs stay at blockSize,
    // which measured faster than larger ones on uploads to OpenSSH.
    static constexpr std::uint32_t blockSize = 32768;
    static constexpr std::uint32_t maxBlockSize = 262144;
    static constexpr std::size_t window = 32;
    // Larger blocks go with fewer requests: beyond about 2 MiB in flight a loopback transfer
    // measured no faster, the extra only waiting in buffers along the way.
    static constexpr std::size_t bytesInFlight = 2 << 20;
    static constexpr std::size_t windowFor(std::uint32_t length) {
        return std::min(window, std::max<std::size_t>(8, bytesInFlight / length));
    }
    // Small requests in flight while asking for many files' attributes: deep enough that the
    // round trip is paid once per batch, shallow enough that neither pipe can fill while the
    // replies are not being read.
    static constexpr std::size_t statWindow = 64;
    static constexpr std::size_t maxHandleLength = 256;

    // Takes the freshly started process and runs the handshake: INIT, then a VERSION reply.
    // Throws FTPError "Cannot start SFTP." for any other reply; process errors pass through.
    explicit SFTPSession(std::shared_ptr<SSHProcess> process);
    SFTPSession(const SFTPSession&) = delete;
    SFTPSession& operator=(const SFTPSession&) = delete;

    SSHProcess& process() const { return *process_; }
    // False once a framing error or a closed pipe has made the stream unreadable; the owner then
    // opens a new channel instead of parsing replies from the middle of a payload.
    bool usable() const { return usable_; }

    // Packet layer.
    void sendPacket(std::span<const std::uint8_t> frame);
    Reply readPacket();
    Reply waitReply(std::uint32_t id);
    std::uint32_t nextID() const { return nextID_; }
    // The READ length downloads use: blockSize, or what the server's limits allow.
    std::uint32_t readLength();
    // Replies that arrived before anybody asked for them.
    std::size_t heldReplies() const { return stash_.size(); }
    void setNextID(std::uint32_t id) { nextID_ = id; }

    std::uint32_t sendRequest(SFTPPacket::Type type, std::span<const std::uint8_t> text);
    std::uint32_t sendRequest(SFTPPacket::Type type, std::span<const std::uint8_t> first,
                              std::span<const std::uint8_t> second);
    std::uint32_t sendRequest(SFTPPacket::Type type, std::span<const std::uint8_t> text, const Attrs& attrs);
    std::uint32_t sendRequestWithEmptyAttrs(SFTPPacket::Type type, std::span<const std::uint8_t> text);
    std::uint32_t sendOpen(std::span<const std::uint8_t> path, std::uint32_t flags = SFTPPacket::openRead);

    // Reply checks.
    static void checkStatus(const Reply& reply);
    static std::pair<std::uint32_t, std::string> parseStatus(std::span<const std::uint8_t> payload);
    static Bytes parseHandle(const Reply& reply);
    // The entries of a NAME payload, appended to `entries`.
    static void parseNames(std::span<const std::uint8_t> payload, std::vector<Entry>& entries);
    // The data of a DATA payload, as a view into it.
    static std::span<const std::uint8_t> parseData(std::span<const std::uint8_t> payload);

    // Requests.
    Bytes realpath(std::span<const std::uint8_t> path);
    // The canonical spelling of the path and the attributes of what it names (links followed),
    // asked together so that both cost one round trip.
    std::pair<Bytes, Attrs> realpathAndStat(std::span<const std::uint8_t> path);
    Attrs stat(std::span<const std::uint8_t> path, bool followLinks);
    // The attributes of every path, in order, with the requests pipelined; a path the server
    // answers with a status (a dangling link, a vanished file) gives none.
    std::vector<std::optional<Attrs>> statAll(std::span<const Bytes> paths, bool followLinks);
    // The folder's entries; its handle is closed without waiting for the reply.
    std::vector<Entry> readDirectory(std::span<const std::uint8_t> path);
    // Runs one request whose reply is a plain status and throws unless it is OK.
    void simpleRequest(std::uint32_t id);
    // A request sent whose outcome nobody takes: its reply is dropped when it arrives.
    void discard(std::uint32_t id);
    // Waits for the replies of every request sent without waiting, so that the server has carried
    // them all out: before the channel ends, a time stamp must not be lost with it.
    void settle();

    // Reads the file from `offset` to its end and hands it over block by block. A reply at an
    // unexpected offset, a short block that is not the end, data after the end or a missing reply
    // fails the transfer: the consumer never sees a hole. Returns the file's size as its attributes
    // told it (the transfer reached it), none where they told none.
    std::optional<std::int64_t> download(std::span<const std::uint8_t> path, std::int64_t offset,
                                         const Consumer& consumer, const CancelCheck& cancelled);
    // Writes what the producer yields from `offset` on; truncate opens with TRUNC.
    void upload(std::span<const std::uint8_t> path, std::int64_t offset, bool truncate,
                const Producer& producer, const CancelCheck& cancelled);

private:
    struct PendingRead {
        std::uint32_t id;
        std::uint64_t offset;
        std::uint32_t length;
    };
    // Where the reads of a download stand: the next offset to ask for, and the end the file is
    // expected to have, past which only one read at a time looks for the real end.
    struct ReadPlan {
        std::uint64_t nextOffset;
        std::uint64_t expectedEnd;
        bool probing = false;
    };

    std::uint32_t takeID() { return nextID_++; }
    static bool offersLimits(const Reply& version);
    void askLimits();
    void settleLimits();
    Bytes takeHandle(std::uint32_t id);
    // Requests are built into packet_, several at a time when they go out together, and sent by
    // flush in one write.
    std::uint32_t beginRequest(SFTPPacket::Type type);
    void endRequest(std::size_t trailing = 0);
    void flush();
    void sendPieces(std::span<const std::span<const std::uint8_t>> pieces);
    std::uint32_t appendOpen(std::span<const std::uint8_t> path, std::uint32_t flags);
    std::uint32_t appendRead(std::span<const std::uint8_t> handle, std::uint64_t offset,
                             std::uint32_t length);
    void retire();
    std::uint32_t appendRequest(SFTPPacket::Type type, std::span<const std::uint8_t> text);
    static Bytes parseRealpath(const Reply& reply);
    // Adds the names of a READDIR reply; false at the end of the folder.
    static bool appendNames(const Reply& reply, std::vector<Entry>& entries);
    void closeQuietly(std::span<const std::uint8_t> handle);
    // Sends a CLOSE whose reply is dropped when it arrives.
    void closeUnawaited(std::span<const std::uint8_t> handle);
    void awaitQuietly(std::uint32_t id);
    std::uint32_t appendStat(std::span<const std::uint8_t> path, bool followLinks);
    static Attrs parseAttrs(const Reply& reply);
    std::optional<std::uint64_t> expectedSize(std::uint32_t statID);
    std::uint32_t sendRead(std::span<const std::uint8_t> handle, std::uint64_t offset, std::uint32_t length);
    void fillReadWindow(std::span<const std::uint8_t> handle, std::deque<PendingRead>& pending,
                        ReadPlan& plan);
    void appendBlockRemainder(std::span<const std::uint8_t> handle, const PendingRead& read, bool& endOfFile);
    // Returns the offset after the last byte handed to the consumer.
    std::uint64_t downloadBlocks(std::span<const std::uint8_t> handle, ReadPlan plan,
                                 const Consumer& consumer, const CancelCheck& cancelled);
    std::size_t sendWrites(std::span<const std::uint8_t> handle, std::uint64_t& offset,
                           std::span<const std::uint8_t> data, std::size_t room,
                           std::deque<std::uint32_t>& pending);
    void uploadChunks(std::span<const std::uint8_t> handle, std::uint64_t offset, const Producer& producer,
                      const CancelCheck& cancelled, std::optional<std::uint32_t>& closeID);
    void awaitWrite(std::uint32_t id);

    std::shared_ptr<SSHProcess> process_;
    std::uint32_t nextID_ = 1;
    std::unordered_map<std::uint32_t, Reply> stash_;
    std::unordered_set<std::uint32_t> awaited_;   // sent, no reply yet, somebody will ask
    std::unordered_set<std::uint32_t> discarded_; // sent, no reply yet, nobody will ask
    bool usable_ = true;
    // The limits request, sent right after the handshake and answered whenever a transfer first
    // needs it, so it costs no round trip of its own.
    std::optional<std::uint32_t> limitsID_;
    std::uint32_t readLength_ = blockSize;
    Bytes packet_; // reused for every request, so a transfer does not allocate per block
    std::size_t frameStart_ = 0;
    Bytes block_;     // a short block being completed
    Bytes spareBody_; // the body of a consumed reply, taken again by the next frame
};

} // namespace qarvo
