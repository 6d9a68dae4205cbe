#include "SSH/SSHProcess.h"

#include "SSH/SSHAskpass.h"
#include "Session/FTPError.h"
#include "Settings/AppLanguage.h"
#include "ptyspawn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sstream>
#include <sys/uio.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qarvo {
namespace {

constexpr std::size_t terminalReadSize = 4096;
constexpr int questionQuietMs = 150;
constexpr int idleQuietMs = 1000;
constexpr std::size_t recentLineLimit = 12;
// Kept message lines and their length are bounded: a server's banner can be of any size.
constexpr std::size_t messageLimit = 500;
constexpr std::size_t lineLimit = 4096;
constexpr std::size_t streamReadSize = 262144;
constexpr std::size_t collectReadSize = 65536;
constexpr std::size_t readAheadSize = 65536;
constexpr std::size_t piecesPerWrite = 64;

std::mutex programLock;
std::optional<std::filesystem::path> programOverride;

std::string trimBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Length of the UTF-8 sequence a lead byte starts, or 0 when it cannot start one.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool validSequence(const std::string& bytes, std::size_t at, std::size_t length) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    for (std::size_t i = 1; i < length; ++i)
        if ((b(i) & 0xC0) != 0x80) return false;
    if (length == 3 && b(0) == 0xE0 && b(1) < 0xA0) return false;
    if (length == 3 && b(0) == 0xED && b(1) > 0x9F) return false;
    if (length == 4 && b(0) == 0xF0 && b(1) < 0x90) return false;
    if (length == 4 && b(0) == 0xF4 && b(1) > 0x8F) return false;
    return true;
}

// Terminal bytes to text: invalid sequences become U+FFFD, carriage returns vanish, and a sequence
// cut off at the end of a read waits in carry for the next read.
std::string decodeTerminalText(std::string& carry, const char* data, std::size_t size) {
    std::string bytes = carry + std::string(data, size);
    carry.clear();
    std::string text;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(bytes[i]));
        if (length > 1 && i + length > bytes.size()) {
            bool prefixValid = true;
            for (std::size_t k = i + 1; k < bytes.size(); ++k)
                prefixValid = prefixValid && (static_cast<unsigned char>(bytes[k]) & 0xC0) == 0x80;
            if (prefixValid) {
                carry = bytes.substr(i);
                break;
            }
        }
        if (length == 0 || i + length > bytes.size() || !validSequence(bytes, i, length)) {
            text += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (bytes[i] != '\r') text.append(bytes, i, length);
        i += length;
    }
    return text;
}

std::string childEnvironmentEntry(const char* entry) {
    static const char* const dropped[] = {
        "LC_ALL=", "LANG=", "SSH_ASKPASS=", "DISPLAY=", "SSH_ASKPASS_REQUIRE=", "QARVO_ASKPASS_SOCKET="};
    for (const char* prefix : dropped)
        if (std::strncmp(entry, prefix, std::strlen(prefix)) == 0) return {};
    return entry;
}

// ssh never starts a graphical helper of the desktop, asks its questions through our askpass
// channel when there is one, and speaks the English the prompt rules look for.
std::vector<std::string> childEnvironment(const SSHAskpass* askpass) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (auto entry = childEnvironmentEntry(*e); !entry.empty()) env.push_back(std::move(entry));
    env.push_back("LC_ALL=C");
    env.push_back("LANG=C");
    if (askpass)
        for (auto& entry : askpass->environment())
            env.push_back(std::move(entry));
    return env;
}

// The questions of a child that has somebody to answer them come through askpass, when the
// helper is there to carry them.
std::unique_ptr<SSHAskpass> askpassFor(const SSHPromptHandler& prompt) {
    if (!prompt || ::access(SSHAskpass::helperProgram().c_str(), X_OK) != 0) return nullptr;
    return std::make_unique<SSHAskpass>();
}

// At most lineLimit bytes, cut before a UTF-8 continuation byte so the text stays whole characters.
std::string boundedLine(std::string line) {
    if (line.size() <= lineLimit) return line;
    std::size_t cut = lineLimit;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
        --cut;
    line.resize(cut);
    return line;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A write into a child that has gone must become an error, never end the application.
void ignoreBrokenPipes() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

FTPError connectionClosed(const std::string& explanation) {
    return FTPError(L("接続が切れました. (" + explanation + ")", "Connection closed. (" + explanation + ")"));
}

} // namespace

std::filesystem::path SSHProcess::sshProgram() {
    {
        std::lock_guard guard(programLock);
        if (programOverride) return *programOverride;
    }
    const std::filesystem::path standard = "/usr/bin/ssh";
    if (::access(standard.c_str(), X_OK) == 0) return standard;
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest = path;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const std::string folder(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
            if (folder.empty() || folder[0] != '/') continue; // a relative PATH entry is not trusted
            const auto candidate = std::filesystem::path(folder) / "ssh";
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
    }
    return standard;
}

void SSHProcess::setSSHProgram(std::optional<std::filesystem::path> program) {
    std::lock_guard guard(programLock);
    programOverride = std::move(program);
}

std::shared_ptr<SSHProcess> SSHProcess::start(const std::vector<std::string>& arguments,
                                              const std::optional<Bytes>& command, SSHPromptHandler prompt,
                                              LogHandler log) {
    return startProgram(sshProgram(), arguments, command, std::move(prompt), std::move(log));
}

std::shared_ptr<SSHProcess> SSHProcess::startProgram(const std::filesystem::path& program,
                                                     const std::vector<std::string>& arguments,
                                                     const std::optional<Bytes>& command,
                                                     SSHPromptHandler prompt, LogHandler log) {
    ignoreBrokenPipes();
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (command) argv.emplace_back(command->begin(), command->end());
    auto askpass = askpassFor(prompt);
    std::vector<std::string> env = childEnvironment(askpass.get());
    auto argp = pointersTo(argv);
    auto envp = pointersTo(env);

    pid_t pid = -1;
    int inFD = -1, outFD = -1, ptyFD = -1, lifeFD = -1;
    if (int error =
            cspawn_with_pty(program.c_str(), argp.data(), envp.data(), &pid, &inFD, &outFD, &ptyFD, &lifeFD);
        error != 0) {
        const std::string reason = std::strerror(error);
        throw FTPError(L("ssh を起動できません (" + reason + ").", "Cannot start ssh (" + reason + ")."));
    }
    std::shared_ptr<SSHProcess> process(new SSHProcess(pid, inFD, outFD, ptyFD, lifeFD, std::move(askpass),
                                                       std::move(prompt), std::move(log)));
    std::thread([process] { process->readTerminal(); }).detach();
    std::thread([process] { process->waitForChild(); }).detach();
    return process;
}

SSHProcess::SSHProcess(pid_t pid, int inFD, int outFD, int ptyFD, int lifeFD,
                       std::unique_ptr<SSHAskpass> askpass, SSHPromptHandler prompt, LogHandler log)
    : pid_(pid), inFD_(inFD), outFD_(outFD), ptyFD_(ptyFD), lifeFD_(lifeFD), askpass_(std::move(askpass)),
      prompt_(std::move(prompt)), log_(std::move(log)) {}

SSHProcess::~SSHProcess() {
    terminate();
    closeInput();
    ::close(outFD_);
    ::close(ptyFD_);
    ::close(lifeFD_);
}

std::vector<std::string> SSHProcess::messages() const {
    std::lock_guard guard(lock_);
    return {messages_.begin(), messages_.end()};
}

std::optional<int> SSHProcess::exitStatus() const {
    std::lock_guard guard(lock_);
    return exitStatus_;
}

bool SSHProcess::hasExited() const {
    return exitStatus().has_value();
}

void SSHProcess::addMessage(const std::string& text) {
    const std::string line = boundedLine(text);
    // A secret we typed comes back only if the terminal echoed it; it never reaches the log.
    if (!typedSecret_.empty() && trimBlanks(line) == typedSecret_) return;
    {
        std::lock_guard guard(lock_);
        if (messages_.size() == messageLimit) messages_.pop_front();
        messages_.push_back(line);
    }
    if (log_) log_(line);
}

std::optional<SSHPrompt> SSHProcess::classifyPrompt(const std::string& pending,
                                                    const std::vector<std::string>& recentLines,
                                                    int& passwordCount) {
    const std::string question = trimBlanks(pending);
    if (question.empty()) return std::nullopt;
    const char last = question.back();
    if (last != ':' && last != '?' && last != ')' && last != ']') return std::nullopt;
    const std::string lower = lowered(question);
    if (lower.find("(yes/no") != std::string::npos) {
        std::string message;
        for (const auto& line : recentLines)
            message += line + "\n";
        return SSHPrompt{SSHPrompt::Kind::hostKey, message + question};
    }
    if (lower.find("passphrase") != std::string::npos)
        return SSHPrompt{SSHPrompt::Kind::passphrase, question};
    if (lower.find("password") != std::string::npos) {
        ++passwordCount;
        return SSHPrompt{SSHPrompt::Kind::password, question, passwordCount > 1};
    }
    if (last == ':') return SSHPrompt{SSHPrompt::Kind::other, question};
    return std::nullopt;
}

std::optional<std::string> SSHProcess::answerFor(const SSHPrompt& prompt, const SSHPromptHandler& handler) {
    std::optional<std::string> answer = handler ? handler(prompt) : std::nullopt;
    if (prompt.kind == SSHPrompt::Kind::hostKey) return answer == "yes" ? "yes" : "no";
    return answer;
}

SSHPrompt SSHProcess::classifyAskpass(const std::string& text, int& passwordCount) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!trimBlanks(line).empty()) lines.push_back(line);
    const std::string question = lines.empty() ? std::string() : lines.back();
    if (!lines.empty()) lines.pop_back();
    auto prompt = classifyPrompt(question, lines, passwordCount);
    // ssh puts "(user@host) " before a keyboard-interactive question, whose words are the
    // server's: that is never a host-key question.
    const bool serverWords = !text.empty() && text.front() == '(';
    if (!prompt || (prompt->kind == SSHPrompt::Kind::hostKey && serverWords))
        return SSHPrompt{SSHPrompt::Kind::other, trimBlanks(text)};
    return *prompt;
}

std::optional<std::string> SSHProcess::ask(const SSHPrompt& question) {
    {
        std::lock_guard guard(lock_);
        asking_ = true;
    }
    auto answer = answerFor(question, prompt_);
    {
        std::lock_guard guard(lock_);
        asking_ = false;
        lastAnswer_ = std::chrono::steady_clock::now();
    }
    if (!answer) terminate();
    return answer;
}

std::optional<double> SSHProcess::secondsSinceAnswer() const {
    std::lock_guard guard(lock_);
    if (asking_) return std::nullopt;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - lastAnswer_).count();
}

void SSHProcess::answerAskpass() {
    const auto question = askpass_->take(pid_);
    if (!question) return;
    askpass_->answer(ask(classifyAskpass(question->text, passwordCount_)));
}

// ssh turns echo off before it prints a question for a secret; text that arrives while echo is on
// is somebody else's (a server's banner) and gets no secret. A host key is only ever confirmed
// through askpass.
bool SSHProcess::answerTerminal(std::string& pending, std::vector<std::string>& recent) {
    termios mode{};
    if (::tcgetattr(ptyFD_, &mode) != 0 || (mode.c_lflag & ECHO) != 0) return false;
    const auto question = classifyPrompt(pending, recent, passwordCount_);
    if (!question || question->kind == SSHPrompt::Kind::hostKey) return false;
    const auto answer = ask(*question);
    typedSecret_ = trimBlanks(answer.value_or(""));
    const std::string typed = answer.value_or("") + "\n";
    [[maybe_unused]] auto written = ::write(ptyFD_, typed.data(), typed.size());
    pending.clear();
    recent.clear();
    return true;
}

void SSHProcess::takeTerminalLines(std::string& pending, std::vector<std::string>& recent) {
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (trimBlanks(line).empty()) continue;
        recent.push_back(boundedLine(line));
        if (recent.size() > recentLineLimit) recent.erase(recent.begin());
        addMessage(line);
    }
    // Text without a line end this long is no question; it is kept as a line of its own.
    if (pending.size() > lineLimit) {
        addMessage(pending);
        pending.clear();
    }
}

void SSHProcess::readTerminal() {
    std::string pending, carry;
    std::vector<std::string> recent;
    char buffer[terminalReadSize];
    for (;;) {
        pollfd ready[2] = {{ptyFD_, POLLIN, 0}, {askpass_ ? askpass_->listeningFd() : -1, POLLIN, 0}};
        const int polled = ::poll(ready, 2, pending.empty() ? idleQuietMs : questionQuietMs);
        if (polled < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready[1].revents & POLLIN) {
            answerAskpass();
            continue;
        }
        if (polled > 0) {
            const ssize_t n = ::read(ptyFD_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending += decodeTerminalText(carry, buffer, static_cast<std::size_t>(n));
            takeTerminalLines(pending, recent);
            continue;
        }
        if (!pending.empty() && answerTerminal(pending, recent)) continue;
        if (!hasExited() || !pending.empty()) continue;
        break;
    }
    if (!trimBlanks(pending).empty()) addMessage(pending);
    {
        std::lock_guard guard(lock_);
        terminalClosed_ = true;
    }
    terminalClosedSignal_.notify_all();
}

// Bounded: a program that handed its terminal on to a child of its own must not hold us up.
void SSHProcess::waitTerminalClosed() {
    std::unique_lock guard(lock_);
    terminalClosedSignal_.wait_for(guard, std::chrono::seconds(1), [this] { return terminalClosed_; });
}

void SSHProcess::waitForChild() {
    siginfo_t info{};
    int waited;
    do
        waited = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    while (waited < 0 && errno == EINTR);
    // A failed wait leaves the outcome unknown: never report it as success.
    int exit = -1;
    if (waited == 0) exit = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    // ssh that gives up on its own (a login that ran out of time) signals its ProxyCommand with a
    // hangup, which our children ignore: what it started in its group goes with it. Not after a
    // success: a master that went to the background left its ProxyCommand in this group, serving it.
    if (waited == 0 && exit != 0) ::kill(-pid_, SIGTERM);
    {
        std::lock_guard guard(lock_);
        exitStatus_ = exit;
    }
    // Reaped only once the status is stored: until then terminate() may signal the pid, and the
    // pid of an unreaped child cannot have gone to another process.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    exitSemaphore_.release();
}

// A server that stops answering would hold the session forever: past the time-out this client
// (never the shared master) is ended, so nothing it says later can be taken for a reply.
void SSHProcess::awaitOutput() {
    if (readTimeout_ <= 0) return;
    pollfd watched{outFD_, POLLIN, 0};
    const int milliseconds = static_cast<int>(std::min(readTimeout_ * 1000.0, 2147483647.0));
    int ready;
    do
        ready = ::poll(&watched, 1, milliseconds);
    while (ready < 0 && errno == EINTR);
    if (ready != 0) return;
    terminate();
    throw FTPError(L("応答がありません (時間切れ)", "No response (timed out)"));
}

ssize_t SSHProcess::readOutput(std::uint8_t* into, std::size_t size) {
    awaitOutput();
    ssize_t n;
    do
        n = ::read(outFD_, into, size);
    while (n < 0 && errno == EINTR);
    return n;
}

std::size_t SSHProcess::takeBuffered(std::span<std::uint8_t> into) {
    const std::size_t count = std::min(into.size(), readAheadEnd_ - readAheadStart_);
    std::copy_n(readAhead_.begin() + static_cast<std::ptrdiff_t>(readAheadStart_), count, into.begin());
    readAheadStart_ += count;
    return count;
}

void SSHProcess::readExactly(std::span<std::uint8_t> into) {
    into = into.subspan(takeBuffered(into));
    if (into.empty()) return;
    if (readAhead_.size() < readAheadSize) readAhead_.resize(readAheadSize);
    while (!into.empty()) {
        // One read fills the caller's buffer straight from the pipe and keeps whatever follows
        // (the next replies) for later, so neither bulk data is copied twice nor small replies
        // cost a read each.
        iovec vector[2] = {{into.data(), into.size()}, {readAhead_.data(), readAhead_.size()}};
        awaitOutput();
        ssize_t n;
        do
            n = ::readv(outFD_, vector, 2);
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            waitExit(2.0);
            throw connectionClosed(lastError());
        }
        const auto count = static_cast<std::size_t>(n);
        if (count <= into.size()) {
            into = into.subspan(count);
            continue;
        }
        readAheadStart_ = 0;
        readAheadEnd_ = count - into.size();
        into = {};
    }
}

Bytes SSHProcess::readExactly(std::size_t count) {
    Bytes data(count);
    readExactly(std::span(data));
    return data;
}

Bytes SSHProcess::readSome() {
    if (readAheadStart_ < readAheadEnd_) {
        Bytes data(readAheadEnd_ - readAheadStart_);
        takeBuffered(data);
        return data;
    }
    Bytes data(streamReadSize);
    const ssize_t n = readOutput(data.data(), data.size());
    data.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return data;
}

Bytes SSHProcess::readToEnd(std::size_t limit) {
    Bytes data(readAhead_.begin() + static_cast<std::ptrdiff_t>(readAheadStart_),
               readAhead_.begin() + static_cast<std::ptrdiff_t>(readAheadEnd_));
    readAheadStart_ = readAheadEnd_ = 0;
    std::uint8_t chunk[collectReadSize];
    for (;;) {
        const ssize_t n = readOutput(chunk, sizeof chunk);
        if (n <= 0) break;
        if (data.size() + static_cast<std::size_t>(n) > limit) {
            terminate();
            throw FTPError(L("コマンドの出力が大きすぎます", "The command's output is too large"));
        }
        data.insert(data.end(), chunk, chunk + n);
    }
    return data;
}

void SSHProcess::checkInputOpen() const {
    std::lock_guard guard(lock_);
    if (inputClosed_) throw FTPError(L("接続が切れました.", "Connection closed."));
}

void SSHProcess::writeAll(std::span<const std::uint8_t> bytes) {
    const std::span<const std::uint8_t> piece[1] = {bytes};
    writeAll(piece);
}

void SSHProcess::writeAll(std::span<const std::span<const std::uint8_t>> pieces) {
    checkInputOpen();
    std::size_t first = 0;   // the first piece not yet written whole
    std::size_t firstAt = 0; // how much of it is written
    while (first < pieces.size()) {
        iovec vector[piecesPerWrite];
        std::size_t count = 0;
        for (std::size_t i = first; i < pieces.size() && count < piecesPerWrite; ++i) {
            const std::size_t skip = i == first ? firstAt : 0;
            if (pieces[i].size() == skip) continue;
            vector[count++] = {const_cast<std::uint8_t*>(pieces[i].data()) + skip, pieces[i].size() - skip};
        }
        if (count == 0) return;
        const ssize_t n = ::writev(inFD_, vector, static_cast<int>(count));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw connectionClosed(lastError());
        auto written = static_cast<std::size_t>(n);
        while (first < pieces.size() && written >= pieces[first].size() - firstAt) {
            written -= pieces[first].size() - firstAt;
            ++first;
            firstAt = 0;
        }
        firstAt += written;
    }
}

void SSHProcess::closeInput() {
    std::lock_guard guard(lock_);
    if (inputClosed_) return;
    inputClosed_ = true;
    ::close(inFD_);
}

std::optional<int> SSHProcess::waitExit(std::optional<double> timeoutSeconds) {
    if (auto status = exitStatus()) {
        waitTerminalClosed();
        return status;
    }
    if (!timeoutSeconds) {
        exitSemaphore_.acquire();
    } else {
        const auto limit = std::chrono::duration<double>(std::max(0.0, *timeoutSeconds));
        if (!exitSemaphore_.try_acquire_for(std::chrono::duration_cast<std::chrono::milliseconds>(limit)))
            return std::nullopt;
    }
    // Let every other waiter, now or later, pass as well.
    exitSemaphore_.release();
    waitTerminalClosed();
    return exitStatus();
}

// Under the lock that the exit waiter stores the status with, and it reaps only after that: the
// pid signalled here is always still our child's. The child leads its own session, so its process
// group is its pid: the signal reaches what ssh started too (a ProxyCommand holding a connection),
// which would otherwise live on under init.
void SSHProcess::terminate() {
    std::lock_guard guard(lock_);
    if (!exitStatus_) ::kill(-pid_, SIGTERM);
}

std::string SSHProcess::lastError() const {
    std::vector<std::string> lines = messages();
    std::erase_if(lines, [](const std::string& line) {
        return startsWith(lowered(line), "warning: permanently added");
    });
    if (!lines.empty()) return lines.back();
    const std::string status = std::to_string(exitStatus().value_or(-1));
    return L("ssh が終了しました (終了コード " + status + ").", "ssh exited (status " + status + ").");
}

} // namespace qarvo
