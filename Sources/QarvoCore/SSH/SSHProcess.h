#pragma once
// One ssh child: standard input and output on pipes for payload, a pseudo-terminal for its
// messages, and the askpass channel for its questions, which a reader thread collects and answers
// through the owner's callback.
// The object is shared with its two threads and ends only after the child and its terminal have.
#include "Platform/Bytes.h"
#include "Session/SSHPrompt.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <span>
#include <string>
#include <vector>

namespace qarvo {

class SSHAskpass;

class SSHProcess : public std::enable_shared_from_this<SSHProcess> {
public:
    using LogHandler = std::function<void(const std::string&)>;

    // The ssh program every SSH connection runs: /usr/bin/ssh, else ssh found on PATH, unless a
    // test has put another program in its place.
    static std::filesystem::path sshProgram();
    static void setSSHProgram(std::optional<std::filesystem::path> program);

    // Starts the ssh program with the arguments; a command is passed as the last argument exactly
    // as given (bytes in the session's text code). Throws FTPError when the child cannot be made.
    static std::shared_ptr<SSHProcess> start(const std::vector<std::string>& arguments,
                                             const std::optional<Bytes>& command, SSHPromptHandler prompt,
                                             LogHandler log);
    // The same with any program in place of ssh.
    static std::shared_ptr<SSHProcess> startProgram(const std::filesystem::path& program,
                                                    const std::vector<std::string>& arguments,
                                                    const std::optional<Bytes>& command,
                                                    SSHPromptHandler prompt, LogHandler log);

    ~SSHProcess();
    SSHProcess(const SSHProcess&) = delete;
    SSHProcess& operator=(const SSHProcess&) = delete;

    // From now on a read of standard output that sees no byte for this long ends the child and
    // throws FTPError "No response (timed out)"; 0 or less waits without limit.
    void setReadTimeout(double seconds) { readTimeout_ = seconds; }
    // Exactly count bytes of standard output, or FTPError "Connection closed. (...)".
    Bytes readExactly(std::size_t count);
    // The same into the caller's buffer, which it fills completely.
    void readExactly(std::span<std::uint8_t> into);
    // The bytes read ahead by an earlier read when there are any, else one read of at most
    // 262144 bytes; empty at end of output or on failure.
    Bytes readSome();
    // Everything until the child closes its standard output; more than limit bytes ends the child
    // and throws FTPError.
    Bytes readToEnd(std::size_t limit = SIZE_MAX);
    // All bytes to standard input, or FTPError.
    void writeAll(std::span<const std::uint8_t> bytes);
    // The pieces one after the other, in as few writes as the pipe allows.
    void writeAll(std::span<const std::span<const std::uint8_t>> pieces);
    // Closes standard input once; the child sees end of input.
    void closeInput();
    // The exit status (exit code, or 128 + signal), or none when the time ran out first. Once the
    // child has ended, also gives the terminal reader a moment to take in its last lines, so that
    // messages() and lastError() then hold them.
    std::optional<int> waitExit(std::optional<double> timeoutSeconds);
    // Asks the child to end (SIGTERM) if it still runs; returns at once. Any thread.
    void terminate();
    // The message line that best explains a failure of this child.
    std::string lastError() const;

    // Seconds since the child started or its last question was answered; none while a question
    // waits for its answer, so a user's time to answer never counts against a login.
    std::optional<double> secondsSinceAnswer() const;

    std::vector<std::string> messages() const;
    std::optional<int> exitStatus() const;
    pid_t pid() const { return pid_; }

    // Which question a quiet, unanswered terminal text is, if any; the recent lines are those
    // printed since the last answer. passwordCount counts the password questions of this child.
    static std::optional<SSHPrompt> classifyPrompt(const std::string& pending,
                                                   const std::vector<std::string>& recentLines,
                                                   int& passwordCount);
    // The question of an askpass request, whose text is ssh's own (lines before the question
    // included); what fits no rule is an "other" question.
    static SSHPrompt classifyAskpass(const std::string& text, int& passwordCount);
    // The text to type for a question: host keys get exactly "yes" or "no".
    static std::optional<std::string> answerFor(const SSHPrompt& prompt, const SSHPromptHandler& handler);

private:
    SSHProcess(pid_t pid, int inFD, int outFD, int ptyFD, int lifeFD, std::unique_ptr<SSHAskpass> askpass,
               SSHPromptHandler prompt, LogHandler log);

    void readTerminal();
    void takeTerminalLines(std::string& pending, std::vector<std::string>& recent);
    bool answerTerminal(std::string& pending, std::vector<std::string>& recent);
    std::optional<std::string> ask(const SSHPrompt& question);
    void answerAskpass();
    void waitForChild();
    void addMessage(const std::string& line);
    void waitTerminalClosed();
    bool hasExited() const;
    void checkInputOpen() const;
    std::size_t takeBuffered(std::span<std::uint8_t> into);
    ssize_t readOutput(std::uint8_t* into, std::size_t size);
    void awaitOutput();

    pid_t pid_;
    int inFD_;
    int outFD_;
    int ptyFD_;
    // Held open for the child's starter: when this process ends, so does a child still in the
    // foreground, with what it started.
    int lifeFD_;
    // Standard output read ahead: one read takes in every small reply the child has written.
    Bytes readAhead_;
    double readTimeout_ = 0;
    std::size_t readAheadStart_ = 0;
    std::size_t readAheadEnd_ = 0;
    std::unique_ptr<SSHAskpass> askpass_;
    SSHPromptHandler prompt_;
    LogHandler log_;
    std::string typedSecret_; // the terminal reader's last answer, kept out of the log
    mutable std::mutex lock_;
    std::deque<std::string> messages_; // the latest lines, at most a few hundred
    std::optional<int> exitStatus_;
    int passwordCount_ = 0;
    bool asking_ = false;
    std::chrono::steady_clock::time_point lastAnswer_ = std::chrono::steady_clock::now();
    std::counting_semaphore<> exitSemaphore_{0};
    bool inputClosed_ = false;
    bool terminalClosed_ = false;
    std::condition_variable terminalClosedSignal_;
};

} // namespace qarvo
