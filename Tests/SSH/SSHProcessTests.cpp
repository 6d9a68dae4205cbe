/*
 * Runs scripts and small system programs through SSHProcess in place of ssh and checks questions
 * and answers, exit statuses, pipes and the surroundings the program is given. Two processes stand
 * behind each object: pid() names a starter, and the starter's child is the program itself, so
 * tests that look into /proc must pick the right one. Questions reach the prompt callback from the
 * terminal or through the askpass helper, and the callback's answer goes back the same way. Most
 * tests start a program, close its input, read its output and then wait for its status, which is
 * 128 plus the signal number after a death by signal.
 */
#include "SSH/SSHProcess.h"
#include "Session/FTPError.h"
#include "TempDir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>

using namespace qarvo;
using qarvo::test::readFile;
using qarvo::test::TempDir;
using qarvo::test::writeFile;

namespace {

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A shell script standing in for ssh; it talks to its terminal as ssh does.
std::filesystem::path script(const TempDir& dir, const std::string& name, const std::string& body) {
    const auto path = dir / name;
    writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

// Collects the questions a process asks. The lock lets the callback run on another thread than the
// test, and all() hands out a copy so that the caller can look through it without holding the
// lock.
struct PromptLog {
    std::mutex lock;
    std::vector<SSHPrompt> prompts;
    void add(const SSHPrompt& p) {
        std::lock_guard guard(lock);
        prompts.push_back(p);
    }
    std::vector<SSHPrompt> all() {
        std::lock_guard guard(lock);
        return prompts;
    }
};

// The program the process runs: the only child of its starter.
std::filesystem::path programFolder(const SSHProcess& process) {
    // The main thread's id equals the process id, hence the number appears twice in the path. If
    // no child is there yet, the result is /proc/0, which does not exist; callers therefore first
    // wait until the program has answered something.
    const std::string starter = std::to_string(process.pid());
    std::istringstream children(readFile("/proc/" + starter + "/task/" + starter + "/children"));
    pid_t program = 0;
    children >> program;
    return "/proc/" + std::to_string(program);
}

} // namespace

TEST(SSHProcessPrompt, ClassifiesQuestionsByTheirEndingAndWords) {
    using K = SSHPrompt::Kind;
    // An empty kind means that the text is no question and must not be answered.
    struct Case {
        std::string pending;
        std::optional<K> kind;
    };
    // The second case has "password" inside the file name but asks for a passphrase, so the
    // wording of the question decides and not the first familiar word. A colon ending without a
    // known word, as in "Verification code: ", still counts as a question of kind other.
    const Case cases[] = {
        {"user@host's password: ", K::password},
        {"Enter passphrase for key '/home/u/password.key': ", K::passphrase},
        {"Are you sure you want to continue connecting (yes/no/[fingerprint])? ", K::hostKey},
        {"Verification code: ", K::other},
        {"Continue? ", std::nullopt},    // no known word and not a colon question
        {"user@host:~$ ", std::nullopt}, // a shell prompt is never a question
        {"100% ", std::nullopt},
        {"   \t", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pending);
        // Starts at zero for each case, since the counter carries earlier password questions over
        // into the next call.
        int count = 0;
        const auto prompt = SSHProcess::classifyPrompt(c.pending, {}, count);
        // ASSERT, because the comparison below reads c.kind, which must hold a value by then.
        ASSERT_EQ(prompt.has_value(), c.kind.has_value());
        if (prompt) {
            EXPECT_EQ(prompt->kind, *c.kind);
        }
    }
}

TEST(SSHProcessPrompt, HostKeyMessageCarriesTheLinesBeforeTheQuestion) {
    int count = 0;
    const auto prompt =
        SSHProcess::classifyPrompt("Continue (yes/no)? ", {"ED25519 key fingerprint is X.", "line 2"}, count);
    ASSERT_TRUE(prompt);
    // The earlier lines are joined with line feeds in front of the question, and the blank after
    // the question mark is dropped.
    EXPECT_EQ(prompt->text, "ED25519 key fingerprint is X.\nline 2\nContinue (yes/no)?");
    // A host key is accepted by the exact word "yes" alone. "Yes", "y", no answer and a missing
    // callback each turn into "no", so a careless reply cannot accept an unknown host.
    for (const std::optional<std::string>& answer :
         {std::optional<std::string>("Yes"), std::optional<std::string>("y"), std::optional<std::string>()}) {
        const auto sent = SSHProcess::answerFor(*prompt, [&](const SSHPrompt&) { return answer; });
        EXPECT_EQ(sent, "no");
    }
    EXPECT_EQ(SSHProcess::answerFor(*prompt, nullptr), "no");
    EXPECT_EQ(SSHProcess::answerFor(*prompt, [](const SSHPrompt&) { return std::string("yes"); }), "yes");
}

TEST(SSHProcessPrompt, SecondPasswordQuestionIsARetry) {
    int count = 0;
    // The counter is passed by reference: the first call marks that a password was asked for, and
    // the second call therefore reports a retry although its text is the same.
    EXPECT_FALSE(SSHProcess::classifyPrompt("Password:", {}, count)->retry);
    EXPECT_TRUE(SSHProcess::classifyPrompt("Password:", {}, count)->retry);
}

TEST(SSHProcess, AnswersTerminalQuestionsAndKeepsMessageLines) {
    TempDir dir;
    // The script switches echo off before it asks, as ssh does when it reads a secret; that is
    // what makes the text on the terminal count as a question. It reads the answers from /dev/tty,
    // so they do not travel through standard input.
    const auto program = script(dir, "asker", R"(
stty -echo < /dev/tty
printf 'first line\r\n\r\n   \r\n' >&2
printf "u@h's password: " >&2
read -r one < /dev/tty
printf 'Permission denied, please try again.\n' >&2
printf "u@h's password: " >&2
read -r two < /dev/tty
echo "$one|$two"
)");
    PromptLog prompts;
    std::vector<std::string> logged;
    std::mutex logLock;
    auto process = SSHProcess::startProgram(
        program, {}, std::nullopt,
        [&](const SSHPrompt& p) -> std::optional<std::string> {
            prompts.add(p);
            // Different answers for the first question and the retry let the script's output show
            // which answer reached which read.
            return p.retry ? "second" : "first";
        },
        [&](const std::string& line) {
            std::lock_guard guard(logLock);
            logged.push_back(line);
        });
    // Closes the input pipe only. The terminal stays open, so the questions can still be answered.
    process->closeInput();
    // Standard output is a pipe apart from the terminal, so neither the questions nor the messages
    // turn up in it.
    EXPECT_EQ(text(process->readToEnd()), "first|second\n");
    EXPECT_EQ(process->waitExit(10), 0);
    const auto asked = prompts.all();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].kind, SSHPrompt::Kind::password);
    EXPECT_EQ(asked[0].text, "u@h's password:");
    EXPECT_FALSE(asked[0].retry);
    EXPECT_TRUE(asked[1].retry);
    const auto messages = process->messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], "first line"); // carriage returns gone, blank lines dropped
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Permission denied, please try again."),
              messages.end());
}

TEST(SSHProcess, NoAnswerTerminatesTheChild) {
    TempDir dir;
    const auto program = script(
        dir, "asker",
        "stty -echo < /dev/tty\nprintf 'Enter passphrase for key: ' >&2\nread -r a < /dev/tty\nsleep 30\n");
    auto process = SSHProcess::startProgram(
        program, {}, std::nullopt, [](const SSHPrompt&) { return std::nullopt; }, nullptr);
    // 143 is 128 + 15, a death by SIGTERM. The script would otherwise sleep for 30 seconds, so
    // reaching this status within 10 shows that the missing answer ended it.
    EXPECT_EQ(process->waitExit(10), 143);
}

// A server's banner arrives while the terminal echoes: whatever it looks like, it gets no secret
// and no made-up host-key question.
TEST(SSHProcess, TerminalTextWhileEchoIsOnIsNeverAnswered) {
    TempDir dir;
    // Echo is left on throughout. The pauses leave each text standing at the end of the terminal's
    // output without a line feed, just as a real question would, so the reader has time to mistake
    // it for one.
    const auto program = script(dir, "banner", R"(
printf 'Please type your password:' >&2
sleep 0.5
printf '\nAre you sure you want to continue connecting (yes/no)? ' >&2
sleep 0.5
)");
    PromptLog prompts;
    auto process = SSHProcess::startProgram(
        program, {}, std::nullopt,
        [&](const SSHPrompt& p) -> std::optional<std::string> {
            prompts.add(p);
            return "secret";
        },
        nullptr);
    process->closeInput();
    EXPECT_EQ(process->waitExit(10), 0);
    EXPECT_TRUE(prompts.all().empty());
    // Text that was not taken for a question is not lost: once its line ends, it is kept as an
    // ordinary message.
    EXPECT_EQ(process->messages().front(), "Please type your password:");
}

// What ssh itself asks comes through the askpass helper it runs; the answer is what it prints.
TEST(SSHProcess, AskpassCarriesTheChildsQuestionsAndAnswers) {
    TempDir dir;
    // Each helper run gets its question as one argument, and the shell captures what the helper
    // prints. The last question imitates text that a server sends through ssh, with the user and
    // host in brackets in front.
    const auto program = script(dir, "asker", R"SH(
key=$("$SSH_ASKPASS" "$(printf 'The authenticity of host h cannot be established.\nAre you sure you want to continue connecting (yes/no/[fingerprint])? ')")
pass=$("$SSH_ASKPASS" "u@h's password: ")
again=$("$SSH_ASKPASS" "u@h's password: ")
kbd=$("$SSH_ASKPASS" "(u@h) Proceed (yes/no)? ")
echo "$key|$pass|$again|$kbd"
)SH");
    PromptLog prompts;
    std::vector<std::string> logged;
    auto process = SSHProcess::startProgram(
        program, {}, std::nullopt,
        [&](const SSHPrompt& p) -> std::optional<std::string> {
            prompts.add(p);
            // The answer depends on kind and retry, so the line the script echoes shows how each
            // of the four questions was classified.
            return p.kind == SSHPrompt::Kind::hostKey ? "yes" : p.retry ? "s3cret-2" : "s3cret";
        },
        [&](const std::string& line) { logged.push_back(line); });
    process->closeInput();
    // The fourth answer is the plain "s3cret": a question of kind other is not counted as a retry,
    // even after two password questions.
    EXPECT_EQ(text(process->readToEnd()), "yes|s3cret|s3cret-2|s3cret\n");
    EXPECT_EQ(process->waitExit(10), 0);
    const auto asked = prompts.all();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].kind, SSHPrompt::Kind::hostKey);
    EXPECT_EQ(asked[0].text, "The authenticity of host h cannot be established.\n"
                             "Are you sure you want to continue connecting (yes/no/[fingerprint])?");
    EXPECT_EQ(asked[1].kind, SSHPrompt::Kind::password);
    EXPECT_TRUE(asked[2].retry);
    EXPECT_EQ(asked[3].kind, SSHPrompt::Kind::other); // the server's words, not ssh's question
    // Questions and messages may be logged, answers may not. Looking for "s3cret" covers
    // "s3cret-2" as well.
    for (const auto& line : logged)
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST(SSHProcess, AskpassWithoutAnAnswerRefusesAndEndsTheChild) {
    TempDir dir;
    // The final sleep outlasts the wait below, so the child can end in time only if the refused
    // question terminates it.
    const auto program = script(
        dir, "asker", R"SH(answer=$("$SSH_ASKPASS" "Password: "); echo "typed [$answer]"; exec sleep 30)SH");
    auto process = SSHProcess::startProgram(
        program, {}, std::nullopt, [](const SSHPrompt&) { return std::nullopt; }, nullptr);
    process->closeInput();
    EXPECT_EQ(process->waitExit(10), 143);
    const std::string output = text(process->readToEnd());
    // Two orders are possible: the child is ended before it echoes, or the helper returns first
    // with nothing and the echo still gets out. In neither case may there be an answer between the
    // brackets.
    EXPECT_TRUE(output.empty() || output == "typed []\n") << output;
}

// Another process of the same user that finds the socket is not ssh: it is not heard.
TEST(SSHProcess, AskpassSocketHearsOnlyTheChildsDescendants) {
    // Atomic, as the callback may run on another thread than the one that reads the count at the
    // end.
    std::atomic<int> asked{0};
    auto process = SSHProcess::startProgram(
        "/bin/sleep", {"30"}, std::nullopt,
        [&](const SSHPrompt&) -> std::optional<std::string> {
            ++asked;
            return "secret";
        },
        nullptr);
    // The path is taken from the starter's environment in /proc, where it may not show at once; up
    // to 100 looks, 20 ms apart, give it 2 seconds.
    std::string socketPath;
    for (int i = 0; i < 100 && socketPath.empty(); ++i) {
        std::istringstream environ(readFile("/proc/" + std::to_string(process->pid()) + "/environ"));
        // Entries in environ end with a zero byte instead of a line feed. The 21 characters cut
        // off are the name together with its "=".
        for (std::string entry; std::getline(environ, entry, '\0');)
            if (entry.rfind("QARVO_ASKPASS_SOCKET=", 0) == 0) socketPath = entry.substr(21);
        if (socketPath.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(socketPath.empty());
    struct stat folder {};
    ASSERT_EQ(::stat(std::filesystem::path(socketPath).parent_path().c_str(), &folder), 0);
    // Group and others must have no rights on the folder, which keeps other users from reaching
    // the socket. A mode of 0700 gives 0 here, 0750 would give 050.
    EXPECT_EQ(folder.st_mode & 077, 0u);

    // The test itself plays the stranger: it is the starter's parent and so no descendant of it,
    // although it runs as the same user.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The zero byte at the front is part of the request. The one the compiler adds at the end is
    // not, hence the size minus one when sending.
    const char request[] = "\0u@h's password: ";
    // The channel may have hung up already: the write's outcome does not matter, only the answer.
    [[maybe_unused]] auto sent = ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char reply[64];
    // 0 means that the other side hung up, a negative result that the connection was reset. Both
    // are fine; a single byte of reply is not.
    EXPECT_LE(::read(fd, reply, sizeof reply), 0) << "closed without an answer";
    ::close(fd);
    // It is not enough that no answer came back: the user must not have been asked either.
    EXPECT_EQ(asked.load(), 0);
    process->terminate();
    EXPECT_EQ(process->waitExit(10), 143);
}

TEST(SSHProcess, KeptMessageLinesAndCommandOutputAreBounded) {
    // Tests both bounds at once: 1200 short lines against the number of lines kept, then 100000
    // characters without a line feed against the length of one line.
    auto chatty = SSHProcess::startProgram(
        "/bin/sh",
        {"-c", "i=0; while [ $i -lt 1200 ]; do echo \"line $i\" >&2; i=$((i+1)); done; "
               "head -c 100000 /dev/zero | tr '\\0' x >&2"},
        std::nullopt, nullptr, nullptr);
    chatty->closeInput();
    ASSERT_EQ(chatty->waitExit(10), 0);
    const auto messages = chatty->messages();
    EXPECT_LE(messages.size(), 500u);
    // A lower bound as well, so that a process that kept next to nothing would not pass.
    EXPECT_GE(messages.size(), 400u);
    for (const auto& line : messages)
        ASSERT_LE(line.size(), 4096u);

    auto talker = SSHProcess::startProgram("/bin/sh", {"-c", "head -c 300000 /dev/zero"}, std::nullopt,
                                           nullptr, nullptr);
    talker->closeInput();
    try {
        // The program writes 300000 bytes against a limit of 100000, so the read has to give up
        // with an error instead of returning a shortened output.
        talker->readToEnd(100000);
        FAIL() << "an output over the limit was read";
    } catch (const FTPError& e) {
        EXPECT_EQ(e.message(), "The command's output is too large");
    }
    // Tests that there is a status, not which one: the optional is true even for status 0. What
    // matters is that the program does not hang on output nobody reads.
    EXPECT_TRUE(talker->waitExit(10));
}

TEST(SSHProcess, ExitStatusOfSignalsAndUnrunnablePrograms) {
    auto sleeper = SSHProcess::startProgram("/bin/sleep", {"30"}, std::nullopt, nullptr, nullptr);
    // An empty result means that the time ran out with the program still running; the wait itself
    // does not end it.
    EXPECT_EQ(sleeper->waitExit(0.3), std::nullopt);
    sleeper->terminate();
    EXPECT_EQ(sleeper->waitExit(10), 143);
    EXPECT_EQ(sleeper->waitExit(0), 143); // every later waiter passes too

    // A program that cannot be run is no error at the start. It shows up later as status 127, the
    // number shells use for a command not found.
    auto missing = SSHProcess::startProgram("/nonexistent/ssh", {}, std::nullopt, nullptr, nullptr);
    EXPECT_EQ(missing->waitExit(10), 127);
}

// The starter ends as its program did, whether the program exits or a signal ends it, and however
// soon after its start that happens; a termination of the starter alone ends its program too.
TEST(SSHProcess, StarterEndsAsItsProgramDid) {
    // Signals appear as 128 plus their number: KILL is 9 and gives 137, USR1 is 10 and gives 138,
    // PIPE is 13 and gives 141. The bodies with a sleep end when the starter is already waiting,
    // while the others may end before it gets that far.
    const std::vector<std::pair<std::string, int>> cases{
        {"exit 0", 0},          {"exit 3", 3},          {"sleep 0.2; exit 255", 255},
        {"kill -KILL $$", 137}, {"kill -USR1 $$", 138}, {"sleep 0.2; kill -TERM $$", 143},
        {"kill -PIPE $$", 141},
    };
    for (const auto& [body, status] : cases) {
        auto process = SSHProcess::startProgram("/bin/sh", {"-c", body}, std::nullopt, nullptr, nullptr);
        EXPECT_EQ(process->waitExit(10), status) << body;
    }
    auto sleeper = SSHProcess::startProgram("/bin/sleep", {"30"}, std::nullopt, nullptr, nullptr);
    // Makes sure that the program is running before the signal is sent, which goes to the
    // starter's id and not to its group.
    EXPECT_EQ(sleeper->waitExit(0.2), std::nullopt);
    ::kill(sleeper->pid(), SIGTERM);
    EXPECT_EQ(sleeper->waitExit(10), 143);
}

// While its program runs and nothing else happens the starter is asleep: it learns of the
// program's end from the signal, not by looking again and again.
TEST(SSHProcess, StarterSleepsUntilItsProgramEnds) {
    auto process = SSHProcess::startProgram("/bin/cat", {}, std::nullopt, nullptr, nullptr);
    process->writeAll(bytesOf("x"));
    // The echoed byte proves that the program is running, so the start itself no longer adds to
    // the count.
    ASSERT_EQ(text(process->readExactly(1)), "x");
    // Reads how often the starter has given up the processor to wait. Each time it wakes and goes
    // back to sleep adds one, so a loop with a timer would make the number grow.
    const auto wakeUps = [&] {
        std::istringstream lines(readFile("/proc/" + std::to_string(process->pid()) + "/status"));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                return std::stol(line.substr(line.find(':') + 1));
        return -1L;
    };
    // Counted from a moment the starter has surely reached its wait, over a span a timer would tick in.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long before = wakeUps();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Equality is meant: a single wake-up within the half second already fails.
    EXPECT_EQ(wakeUps(), before);
    process->closeInput();
    EXPECT_EQ(process->waitExit(10), 0);
}

TEST(SSHProcess, BlockedTerminationSignalInTheParentDoesNotReachTheChild) {
    sigset_t term, previous;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // A blocked signal stays blocked across fork and exec. If the start did not clear the mask,
    // the child would leave SIGTERM pending and sleep on.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &previous), 0);
    auto process = SSHProcess::startProgram("/bin/sleep", {"30"}, std::nullopt, nullptr, nullptr);
    // Restored right after the start, so that only the child's creation happens under the blocked
    // signal and the test process goes on as before.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    process->terminate();
    EXPECT_EQ(process->waitExit(10), 143);
}

// The child is read from outside through /proc once it answers, so nothing of a shell of ours
// (a pipeline's own descriptors) can show up in what is looked at.
TEST(SSHProcess, ChildSeesOnlyItsThreeDescriptorsAndACleanEnvironment) {
    // Values that the child must not inherit. They are set just for the start and removed again,
    // so later tests do not see them.
    setenv("DISPLAY", ":9", 1);
    setenv("SSH_ASKPASS", "/bin/false", 1);
    auto process = SSHProcess::startProgram("/bin/cat", {}, std::nullopt, nullptr, nullptr);
    unsetenv("DISPLAY");
    unsetenv("SSH_ASKPASS");
    // An echo proves cat runs (exec done) and now waits on its input with nothing else open.
    process->writeAll(bytesOf("x"));
    ASSERT_EQ(text(process->readExactly(1)), "x");
    // From here on the program itself is examined, not the starter, which may hold further
    // descriptors.
    const std::filesystem::path proc = programFolder(*process);

    std::vector<int> descriptors;
    for (const auto& entry : std::filesystem::directory_iterator(proc / "fd"))
        descriptors.push_back(std::stoi(entry.path().filename().string()));
    std::sort(descriptors.begin(), descriptors.end());
    // Any further number would be a descriptor of the parent that leaked through exec, such as a
    // pipe end that keeps another process from seeing the end of its input.
    EXPECT_EQ(descriptors, (std::vector<int>{0, 1, 2}));

    // The names are compared with their "=", so a longer variable that merely starts alike is not
    // picked up. DISPLAY and SSH_ASKPASS have to be missing from the result.
    std::vector<std::string> watched;
    std::istringstream environ(readFile(proc / "environ"));
    for (std::string entry; std::getline(environ, entry, '\0');)
        for (const char* name : {"LC_ALL=", "LANG=", "DISPLAY=", "SSH_ASKPASS="})
            if (entry.rfind(name, 0) == 0) watched.push_back(entry);
    std::sort(watched.begin(), watched.end());
    // The C locale keeps the program's messages in the wording that the classification of
    // questions looks for.
    EXPECT_EQ(watched, (std::vector<std::string>{"LANG=C", "LC_ALL=C"}));
    process->closeInput();
}

// What the starter hands on: a session of the child's own (the starter leads it and its group)
// whose controlling terminal is the pseudo-terminal on its standard error, no blocked signals, and
// SIGHUP the only one ignored, whatever the parent blocks or ignores.
TEST(SSHProcess, ChildRunsInItsTerminalsSessionWithOnlyHangupsIgnored) {
    sigset_t usr1, previous;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, &previous), 0);
    // An ignored signal stays ignored across exec, unlike a handler, which falls back to the
    // default. SIGINT therefore stands for what a parent could pass on unnoticed, as the blocked
    // SIGUSR1 does for the mask.
    const auto oldInterrupt = std::signal(SIGINT, SIG_IGN);
    auto process = SSHProcess::startProgram("/bin/cat", {}, std::nullopt, nullptr, nullptr);
    // Both settings go back as soon as the child exists, before an ASSERT could leave the test.
    std::signal(SIGINT, oldInterrupt);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    process->writeAll(bytesOf("x"));
    ASSERT_EQ(text(process->readExactly(1)), "x");
    const std::filesystem::path proc = programFolder(*process);

    // Each line of the status file is split at its first colon. The tab left in front of the value
    // does no harm, as the number parsing below skips it.
    std::map<std::string, std::string> status;
    std::istringstream statusLines(readFile(proc / "status"));
    for (std::string line; std::getline(statusLines, line);)
        if (const auto colon = line.find(':'); colon != std::string::npos)
            status[line.substr(0, colon)] = line.substr(colon + 1);
    EXPECT_EQ(std::stoull(status["SigBlk"], nullptr, 16), 0u);
    // The masks are hexadecimal with bit n - 1 for signal n. SIGHUP is 1, so the expected mask is
    // 1; an inherited SIGINT would add 2.
    EXPECT_EQ(std::stoull(status["SigIgn"], nullptr, 16), 1ull << (SIGHUP - 1));

    // Fields after the command's closing parenthesis: state ppid pgrp session tty_nr tpgid.
    const std::string stat = readFile(proc / "stat");
    // Starts behind the last ")", as the command name in front may hold spaces or brackets that
    // would shift the fields.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    long ppid = 0, group = 0, session = 0, terminal = 0, foreground = 0;
    fields >> state >> ppid >> group >> session >> terminal >> foreground;
    // The program's session and group carry the starter's id, and the terminal's foreground group
    // is the same one. A group in the background could be stopped when it reads from the terminal.
    EXPECT_EQ(session, process->pid());
    EXPECT_EQ(group, process->pid());
    EXPECT_EQ(foreground, process->pid());
    struct stat standardError {};
    ASSERT_EQ(::stat((proc / "fd" / "2").c_str(), &standardError), 0);
    EXPECT_TRUE(S_ISCHR(standardError.st_mode));
    // st_rdev is the device that the node stands for. Its match with the stat field ties the
    // controlling terminal to the very one on standard error.
    EXPECT_EQ(static_cast<dev_t>(terminal), standardError.st_rdev);
    process->closeInput();
}

TEST(SSHProcess, CommandBytesArePassedUnchangedAsTheLastArgument) {
    // The space and the quote would be split or swallowed if a shell came in between, and the two
    // high bytes would change in any conversion of the text.
    const Bytes command{'a', 0x82, 0xA0, ' ', '\'', 'b'}; // Shift_JIS bytes, not UTF-8
    auto process = SSHProcess::startProgram("/usr/bin/printf", {"%s"}, command, nullptr, nullptr);
    process->closeInput();
    EXPECT_EQ(process->readToEnd(), command);
}

TEST(SSHProcess, PipesReadWriteAndFailAfterTheEnd) {
    auto process = SSHProcess::startProgram("/bin/cat", {}, std::nullopt, nullptr, nullptr);
    // Reading nothing has to return at once. Nothing was written yet, so a real read would wait
    // forever.
    EXPECT_TRUE(process->readExactly(0).empty());
    process->writeAll(bytesOf("hello"));
    EXPECT_EQ(text(process->readExactly(5)), "hello");
    process->closeInput();
    try {
        // The end was closed on this side, so the error gives no reason from the child, unlike the
        // failed read below.
        process->writeAll(bytesOf("x"));
        FAIL() << "write after close succeeded";
    } catch (const FTPError& e) {
        EXPECT_EQ(e.message(), "Connection closed.");
    }
    try {
        process->readExactly(1);
        FAIL() << "read past the end succeeded";
    } catch (const FTPError& e) {
        // With its input closed cat ends normally and without a message, so the exit status is
        // given as the reason.
        EXPECT_EQ(e.message(), "Connection closed. (ssh exited (status 0).)");
    }
}

TEST(SSHProcess, GatheredWritesAndReadAheadKeepEveryByteInOrder) {
    auto process = SSHProcess::startProgram("/bin/cat", {}, std::nullopt, nullptr, nullptr);
    std::string middle(300000, ' '); // more than a pipe holds: the writes come out partial
    // A repeating alphabet, so that a lost, doubled or swapped part shows up in the comparison,
    // which a run of equal characters would hide.
    for (std::size_t i = 0; i < middle.size(); ++i)
        middle[i] = static_cast<char>('a' + i % 26);
    const Bytes head = bytesOf("head-"), body = bytesOf(middle), tail = bytesOf("-tail");
    // Writing needs its own thread: cat stops reading once its output pipe is full, so writing
    // everything before reading would leave both sides waiting for each other.
    std::thread writer([&] {
        // The empty piece in the middle has to be passed over without ending the write or being
        // taken for an error.
        const std::span<const std::uint8_t> pieces[] = {head, {}, body, tail};
        process->writeAll(pieces);
        // Gives cat its end of input; without it the readToEnd below would not return.
        process->closeInput();
    });
    // Cuts inside "head-": these are "hea", and the rest must start with "d-".
    const Bytes start = process->readExactly(3);
    const Bytes rest = process->readToEnd(); // takes what the first read brought in beyond 3 bytes
    writer.join();
    EXPECT_EQ(text(start) + text(rest), "head-" + middle + "-tail");
}

TEST(SSHProcess, WriteIntoAGoneChildIsAnErrorWithItsLastMessage) {
    auto process = SSHProcess::startProgram("/bin/sh", {"-c", "echo 'broken: no such host' >&2; exit 255"},
                                            std::nullopt, nullptr, nullptr);
    ASSERT_EQ(process->waitExit(10), 255);
    // The message arrives through the terminal apart from the exit status, so it gets a moment to
    // be read before the error quotes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Bytes big(1 << 20, 'x');
    try {
        // A pipe without a reader raises SIGPIPE, which by default would end the whole test
        // program; the write has to come back as an error instead.
        process->writeAll(big);
        FAIL() << "write into a gone child succeeded";
    } catch (const FTPError& e) {
        EXPECT_EQ(e.message(), "Connection closed. (broken: no such host)");
    }
}

TEST(SSHProcess, LastErrorSkipsTheHostKeyNote) {
    auto process = SSHProcess::startProgram("/bin/sh",
                                            {"-c", "echo \"Warning: Permanently added '[127.0.0.1]:22' "
                                                   "(ED25519) to the list of known hosts.\" >&2; exit 255"},
                                            std::nullopt, nullptr, nullptr);
    process->closeInput();
    process->readToEnd();
    ASSERT_EQ(process->waitExit(10), 255);
    // The line may be read from the terminal only after the exit is known, so it is awaited for up
    // to 1 second.
    for (int i = 0; i < 50 && process->messages().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(process->messages().size(), 1u);
    // The note about the known hosts is kept as a message, as the count above shows, but it does
    // not explain a failure. With no other line to quote, the exit status is named.
    EXPECT_EQ(process->lastError(), "ssh exited (status 255).");
}

TEST(SSHProcess, RunsTheSftpServerOverItsPipes) {
    if (!std::filesystem::exists("/usr/lib/openssh/sftp-server")) GTEST_SKIP() << "no sftp-server";
    auto process =
        SSHProcess::startProgram("/usr/lib/openssh/sftp-server", {}, std::nullopt, nullptr, nullptr);
    // Four bytes of length come first and count what follows them: 5 is one byte of type plus four
    // of version.
    process->writeAll(Bytes{0, 0, 0, 5, 1, 0, 0, 0, 3}); // INIT, version 3
    const Bytes length = process->readExactly(4);
    // The length is big-endian, and the reply's size is taken from it because a server may append
    // extensions after its version.
    const std::size_t size = (length[0] << 24) | (length[1] << 16) | (length[2] << 8) | length[3];
    const Bytes reply = process->readExactly(size);
    EXPECT_EQ(reply[0], 2); // VERSION
    // The version fills bytes 1 to 4 behind the type, highest byte first, so its low byte is at
    // index 4.
    EXPECT_EQ(reply[4], 3);
    process->closeInput();
    // The server ends by itself once its input closes, so status 0 shows an orderly end and no
    // termination from outside.
    EXPECT_EQ(process->waitExit(10), 0);
}
