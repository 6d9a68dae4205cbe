// Downloads and uploads of one file over the data-connection engine, with text conversion for
// ASCII transfers and the hidden download file that replaces the target only when all arrived.
#include "FTP/FTPSession.h"
#include "Platform/PartFile.h"
#include "Platform/SaturatingSum.h"
#include "Platform/SplicePipe.h"
#include "Session/FTPError.h"
#include "Session/ResumeOverlap.h"
#include "Session/SessionMessages.h"
#include "Settings/AppLanguage.h"
#include "Text/TransferCodeConverter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qarvo {
namespace {

constexpr size_t fileChunk = 262144;
// One sendfile call's most: large enough that its per-call cost (the SIGPIPE guard's four system
// calls) vanishes, small enough that a cancel or a slow link still sees progress every megabyte.
constexpr size_t sendfileStep = 1 << 20;

struct LocalFile {
    int fd;
    ~LocalFile() {
        if (fd >= 0) ::close(fd);
    }
};

std::string cannotCreate(const std::filesystem::path& path) {
    return L("ファイル " + path.string() + " が作成できません.",
             "Cannnot create file " + path.string() + ".");
}

// The digits of the last "(N bytes)" at or after `from`, as vsftpd and proftpd write the count.
std::optional<std::string_view> lastByteCount(std::string_view text, size_t from) {
    std::optional<std::string_view> found;
    for (size_t open = text.find('(', from); open != std::string_view::npos;
         open = text.find('(', open + 1)) {
        size_t at = open + 1;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        if (at == open + 1) continue;
        std::string rest(text.substr(at, 7));
        std::transform(rest.begin(), rest.end(), rest.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (rest == " bytes)") found = text.substr(open + 1, at - open - 1);
    }
    return found;
}

FTPError cannotWrite(const PartFile& file, const std::system_error& error) {
    return FTPError(
        L("ファイル " + file.target().string() + " に書き込めません (" + error.code().message() + ")",
          "Cannot write the file " + file.target().string() + " (" + error.code().message() + ")"));
}

// CR LF pairs on the wire: the bytes a text transfer adds to the file. A CR that ends one read
// pairs with an LF that starts the next.
struct LineEndPairs {
    std::int64_t count = 0;
    bool endsWithCR = false;

    void add(std::span<const std::uint8_t> bytes) {
        if (bytes.empty()) return;
        for (auto at = std::find(bytes.begin(), bytes.end(), '\n'); at != bytes.end();
             at = std::find(at + 1, bytes.end(), '\n'))
            if (at == bytes.begin() ? endsWithCR : at[-1] == '\r') ++count;
        endsWithCR = bytes.back() == '\r';
    }
};

// Where the data connection stands in the server's file: a resume's overlap arrives before the
// count goes on from the part's size.
std::int64_t wireOffset(std::int64_t counted, const ResumeOverlap& overlap) {
    return counted - overlap.remaining();
}

// A connection reset once every announced byte is here loses nothing.
template <class Receive>
size_t unlessComplete(const Receive& receive, std::int64_t moved, const FTPSession::WireLength& length) {
    try {
        return receive();
    } catch (const FTPError&) {
        if (length.isExact() && moved >= length.least) return 0;
        throw;
    }
}

// How much the next read may take: one byte past the most, so a flood is seen at once and never
// written out.
size_t readLimit(size_t capacity, std::int64_t moved, std::optional<std::int64_t> most) {
    if (!most) return capacity;
    const std::int64_t room = saturatingSum(std::max<std::int64_t>(*most - moved, 0), 1);
    return static_cast<size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(capacity), room));
}

FTPError moreThanSize(std::int64_t received, std::int64_t expected) {
    const std::string got = std::to_string(received);
    const std::string wanted = std::to_string(expected);
    return FTPError(L("サーバーのサイズ " + wanted + " バイトより多く届きました (" + got + " バイト)",
                      "More arrived than the server's size of " + wanted + " bytes (" + got + " bytes)"),
                    FTPError::Kind::notTheFile);
}

// Stops a download the moment the wire brought more than its most.
void requireWithinMost(std::int64_t moved, std::optional<std::int64_t> most, std::int64_t sizeShown) {
    if (most && moved > *most) throw moreThanSize(moved, sizeShown);
}

// Servers of these kinds count a text file's records, not the bytes a text transfer sends. Of a
// folder known by no name (the login folder's way) only the host type tells.
bool recordOriented(HostType hostType, const std::string& folder) {
    if (hostType == HostType::vms || hostType == HostType::tandem) return true;
    if (folder.empty()) return false;
    if (folder.front() != '/') return true; // VMS, MVS, Guardian, IBM i libraries
    std::string head = folder.substr(0, 9);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::toupper(c); });
    return head == "/QSYS.LIB";
}

} // namespace

std::optional<std::int64_t> FTPSession::WireLength::mostAfter(std::int64_t lineEnds) const {
    if (!most || !crPerLineFeed) return most;
    return saturatingSum(*most, lineEnds);
}

FTPSession::WireLength FTPSession::WireLength::of(bool ascii, std::int64_t resumeFrom,
                                                  std::optional<std::int64_t> serverSize,
                                                  std::optional<std::int64_t> announced,
                                                  std::optional<std::int64_t> listedSize) {
    // 150 replies count a resume differently: only SIZE tells the size of the whole file then.
    const std::optional<std::int64_t> told = serverSize || resumeFrom > 0 ? serverSize : announced;
    if (told) return {.least = *told, .most = *told, .sizeShown = *told, .crPerLineFeed = ascii};
    // The listing is older than the transfer: the file may have grown since, never shrunk unnoticed.
    // A text transfer only adds CRs to the bytes listed. A listing no larger than a resume's part
    // asks nothing the overlap does not.
    if (listedSize && *listedSize > std::max<std::int64_t>(resumeFrom, 0))
        return {.least = *listedSize, .sizeShown = *listedSize};
    return {};
}

std::optional<std::int64_t> FTPSession::announcedSize(const FTPReply& opening,
                                                      const std::string& remote) const {
    const std::string_view text = opening.text;
    const size_t slash = remote.rfind('/');
    const std::string_view name =
        slash == std::string::npos ? std::string_view(remote) : std::string_view(remote).substr(slash + 1);
    size_t from = name.empty() ? std::string_view::npos : text.find(name);
    from = from == std::string_view::npos ? 0 : from + name.size();
    const auto digits = lastByteCount(text, from);
    if (!digits) return std::nullopt;
    return toldSize(*digits);
}

std::optional<std::int64_t> FTPSession::sizeBeforeRetrieve(const std::string& remote) {
    if (sizeRefused_ && !features_.count("SIZE")) return std::nullopt;
    return size(remote);
}

void FTPSession::logOutcome(bool download, std::chrono::steady_clock::time_point start, std::int64_t moved) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    const std::int64_t seconds = std::max<std::int64_t>(1, elapsed.count());
    const std::string figures =
        std::to_string(seconds) + " Sec. " + std::to_string(moved / seconds) + " B/S).";
    if (download)
        log(LogKind::info,
            L("ダウンロードは正常終了しました. (" + figures, "Download successful. (" + figures));
    else
        log(LogKind::info,
            L("アップロードは正常終了しました. (" + figures, "Upload successful. (" + figures));
}

void FTPSession::download(const std::string& remote, const std::filesystem::path& local, bool ascii,
                          std::int64_t resumeFrom, const Progress& progress,
                          std::optional<std::int64_t> listedSize) {
    // Text conversion changes byte counts, so a remote offset says nothing about the local file.
    if (ascii && resumeFrom > 0) throw FTPError(FTPError::resumeUnsupported());
    resetCancel();
    prepareFor(remote);
    setType(ascii ? "A" : "I");
    // What the server holds, asked just before the transfer in the transfer's type: a download must
    // bring that (a short one would otherwise replace a good local file).
    // A folder the server will not name has the form of the named folder its way starts at.
    const std::string& folder = currentDirectory_.empty() ? way_.namedStart() : currentDirectory_;
    const bool measured = !ascii || !recordOriented(setting.hostType, folder);
    const std::optional<std::int64_t> wholeSize = measured ? sizeBeforeRetrieve(remote) : std::nullopt;
    if (!measured) listedSize.reset();
    std::optional<PartFile> file;
    try {
        file.emplace(resumeFrom > 0 ? PartFile::resume(local, resumeFrom) : PartFile::create(local));
    } catch (const PartFile::ResumeMismatch&) {
        throw FTPError(FTPError::resumeUnsupported());
    } catch (const std::system_error& error) {
        // The message names the file; the line before it says why (read-only, name too long...).
        log(LogKind::error, error.code().message());
        throw FTPError(cannotCreate(local));
    }
    TransferCodeConverter converter(TransferCodeConverter::Direction::download, ascii, hooks_.hostTextCode,
                                    hooks_.localTextCode, hooks_.textKanaCnv,
                                    TransferCodeConverter::LocalLineEnding::lf, false,
                                    TransferCodeConverter::HostLineEnding::crlf);
    TransferCount count{std::max<std::int64_t>(resumeFrom, 0), 0};
    const auto start = std::chrono::steady_clock::now();
    try {
        ResumeOverlap overlap = file->resuming() ? ResumeOverlap(*file) : ResumeOverlap();
        if (resumeFrom > 0 && wholeSize && *wholeSize < resumeFrom)
            throw ResumeOverlap::smallerThanPart(*wholeSize, resumeFrom);
        if (overlap.start() > 0 && command("REST " + std::to_string(overlap.start())).code >= 400)
            throw FTPError(FTPError::resumeUnsupported());
        transferData("RETR " + remote, [&](Socket& data, const FTPReply& opening) {
            receiveFile(data, *file, overlap, converter, count, progress,
                        measured ? WireLength::of(ascii, resumeFrom, wholeSize,
                                                  announcedSize(opening, remote), listedSize)
                                 : WireLength{});
        });
        overlap.requireComplete();
        file->commit();
    } catch (const std::system_error& error) {
        file->discard();
        log(LogKind::error, SessionMessages::downloadCancelled.text());
        throw FTPError(error.what());
    } catch (const FTPError& error) {
        // What a resume appended that is not the rest of the file goes, so the part stays as it
        // was; a resume only cut short keeps what it brought.
        if (error.kind() == FTPError::Kind::notTheFile)
            file->cutBack();
        else
            file->discard();
        log(LogKind::error, SessionMessages::downloadCancelled.text());
        throw;
    } catch (...) {
        file->discard();
        log(LogKind::error, SessionMessages::downloadCancelled.text());
        throw;
    }
    logOutcome(true, start, count.moved);
}

void FTPSession::TransferCount::add(std::size_t bytes, const Progress& progress) {
    total += static_cast<std::int64_t>(bytes);
    moved += static_cast<std::int64_t>(bytes);
    unreported += static_cast<std::int64_t>(bytes);
    // One large step is reported at each boundary it passed, so the reports stay the same however
    // much one splice or read moves.
    while (unreported >= progressStep) {
        unreported -= progressStep;
        if (progress) progress(total - unreported);
    }
}

void FTPSession::TransferCount::finish(const Progress& progress) {
    if (unreported == 0) return;
    unreported = 0;
    if (progress) progress(total);
}

void FTPSession::receiveFile(Socket& data, PartFile& file, ResumeOverlap& overlap,
                             TransferCodeConverter& converter, TransferCount& count, const Progress& progress,
                             const WireLength& length) {
    // Plain binary data goes from the socket to the file through a kernel pipe, never through our
    // memory: about twice the speed of reading it in, on the loopback. A resumed file is open for
    // appending, which takes no splice. Text has its line ends counted on the way.
    std::optional<SplicePipe> pipe;
    if (converter.isPassthrough() && !data.isTLS() && !file.resuming() && !length.crPerLineFeed) {
        try {
            pipe.emplace();
        } catch (const std::system_error&) {
            // No pipe to be had: the copying path does the same work.
        }
    }
    if (pipe)
        receiveSpliced(data, file, *pipe, count, progress, length);
    else
        receiveCopied(data, file, overlap, converter, count, progress, length);
    count.finish(progress);
    // A resume that ended inside its overlap still has the whole part here: the count says so.
    if (wireOffset(count.total, overlap) < length.least)
        throw FTPError::endedEarly(count.total, length.least);
    // Without a length the end of the stream is all there is; over TLS a close without the close
    // alert may have cut the file short, which nothing here can tell.
    if (!length.least && data.endedWithoutCloseNotify())
        log(LogKind::info,
            L("警告: データ接続が TLS の終了通知なしに閉じられました. "
              "ファイルが揃っているか確かめられません.",
              "Warning: the data connection closed without a TLS close notification; whether the "
              "file is complete cannot be checked."));
}

void FTPSession::receiveSpliced(Socket& data, PartFile& file, SplicePipe& pipe, TransferCount& count,
                                const Progress& progress, const WireLength& length) {
    for (;;) {
        const size_t n = unlessComplete(
            [&] {
                return data.spliceInto(pipe.input(), readLimit(pipe.capacity(), count.total, length.most));
            },
            count.total, length);
        if (n == 0) return;
        requireWithinMost(count.total + static_cast<std::int64_t>(n), length.most, length.sizeShown);
        try {
            file.write(pipe, n);
        } catch (const std::system_error& error) {
            throw cannotWrite(file, error);
        }
        count.add(n, progress);
    }
}

void FTPSession::receiveCopied(Socket& data, PartFile& file, ResumeOverlap& overlap,
                               TransferCodeConverter& converter, TransferCount& count,
                               const Progress& progress, const WireLength& length) {
    const bool passthrough = converter.isPassthrough();
    // A TLS download takes in many records per receive.
    data.widenTLSReads();
    std::vector<std::uint8_t> chunk(fileChunk);
    auto store = [&](std::span<const std::uint8_t> bytes) {
        try {
            file.write({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        } catch (const std::system_error& error) {
            throw cannotWrite(file, error);
        }
    };
    LineEndPairs lineEnds; // on the wire so far, for a text transfer's most
    auto readSome = [&](std::uint8_t* into, size_t capacity) {
        const std::int64_t arrived =
            wireOffset(count.total, overlap) + static_cast<std::int64_t>(into - chunk.data());
        const std::optional<std::int64_t> most = length.mostAfter(lineEnds.count);
        requireWithinMost(arrived, most, length.sizeShown);
        const size_t n = unlessComplete([&] { return data.read(into, readLimit(capacity, arrived, most)); },
                                        arrived, length);
        if (length.crPerLineFeed) lineEnds.add({into, n});
        return n;
    };
    for (;;) {
        // What has already arrived fills the chunk, so the file gets few large writes (a TLS read
        // gives one record of at most 16 KiB).
        const size_t wanted = chunk.size();
        size_t n = readSome(chunk.data(), wanted);
        if (n == 0) break;
        while (n < wanted && data.waitReadable(0)) {
            const size_t more = readSome(chunk.data() + n, wanted - n);
            if (more == 0) break;
            n += more;
        }
        requireWithinMost(wireOffset(count.total, overlap) + static_cast<std::int64_t>(n),
                          length.mostAfter(lineEnds.count), length.sizeShown);
        const std::span<const std::uint8_t> fresh = overlap.pass({chunk.data(), n});
        if (passthrough)
            store(fresh);
        else
            store(converter.convert(fresh));
        count.add(fresh.size(), progress);
    }
    if (!passthrough) store(converter.finish());
}

void FTPSession::upload(const std::filesystem::path& local, const std::string& remote, bool ascii,
                        std::int64_t resumeFrom, bool unique, const std::string& storSuffix,
                        const Progress& progress) {
    resetCancel();
    prepareFor(remote);
    setType(ascii ? "A" : "I");
    LocalFile file{::open(local.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        throw FTPError(L("ファイル " + local.string() + " がオープンできません.",
                         "Cannnot open file " + local.string() + "."));
    TransferCodeConverter converter(TransferCodeConverter::Direction::upload, ascii, hooks_.hostTextCode,
                                    hooks_.localTextCode, hooks_.textKanaCnv,
                                    TransferCodeConverter::LocalLineEnding::lf, options_.rmEOF,
                                    TransferCodeConverter::HostLineEnding::crlf);
    TransferCount count;
    std::string commandText = (unique ? "STOU " : "STOR ") + remote + storSuffix;
    if (resumeFrom > 0) {
        ::lseek(file.fd, resumeFrom, SEEK_SET);
        count.total = resumeFrom;
        commandText = "APPE " + remote;
    }
    const auto start = std::chrono::steady_clock::now();
    try {
        transferData(commandText, [&](Socket& data, const FTPReply&) {
            sendFile(data, file.fd, converter, count, progress);
        });
    } catch (...) {
        log(LogKind::error, SessionMessages::uploadCancelled.text());
        throw;
    }
    logOutcome(false, start, count.moved);
}

void FTPSession::sendFile(Socket& data, int fd, TransferCodeConverter& converter, TransferCount& count,
                          const Progress& progress) {
    struct stat info {};
    // A plain binary upload of a regular file goes out with sendfile, never through our memory.
    if (converter.isPassthrough() && !data.isTLS() && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        sendWhole(data, fd, count, progress);
    else
        sendCopied(data, fd, converter, count, progress);
    count.finish(progress);
    if (data.isTLS()) {
        data.shutdownTLS();
        // Closing with the server's tickets or close alert still unread would reset the connection
        // and the server would count the file as broken; wait for its side of the close instead.
        // Its reset after our close alert ends the wait as its close does.
        std::uint8_t rest[4096];
        try {
            while (data.read(rest, sizeof rest) > 0) {
            }
        } catch (const FTPError&) {
        }
    }
}

void FTPSession::sendWhole(Socket& data, int fd, TransferCount& count, const Progress& progress) {
    std::int64_t offset = ::lseek(fd, 0, SEEK_CUR); // where a resumed upload starts
    for (;;) {
        const size_t n = data.sendFile(fd, offset, sendfileStep);
        if (n == 0) return;
        count.add(n, progress);
    }
}

void FTPSession::sendCopied(Socket& data, int fd, TransferCodeConverter& converter, TransferCount& count,
                            const Progress& progress) {
    const bool passthrough = converter.isPassthrough();
    std::vector<std::uint8_t> chunk(fileChunk);
    for (;;) {
        ssize_t n;
        do
            n = ::read(fd, chunk.data(), chunk.size());
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            const std::string text = std::error_code(errno, std::generic_category()).message();
            throw FTPError(
                L("ファイルを読み込めません (" + text + ")", "Cannot read the file (" + text + ")"));
        }
        if (n == 0) break;
        const std::span<const std::uint8_t> bytes(chunk.data(), static_cast<size_t>(n));
        if (passthrough) {
            data.write(bytes);
        } else {
            data.write(converter.convert(bytes));
        }
        count.add(static_cast<size_t>(n), progress);
        if (converter.reachedEOF()) break;
    }
    if (!passthrough) data.write(converter.finish());
}

} // namespace qarvo
