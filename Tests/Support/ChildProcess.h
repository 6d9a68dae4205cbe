#pragma once
// A program started by a test (a server, a scripted peer): arguments as a vector, extra
// environment variables, output to a log file; stopped (SIGTERM, then SIGKILL) when the object goes.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qarvo::test {

class ChildProcess {
public:
    struct Options {
        std::map<std::string, std::string> environment{};// added to (or replacing in) the test's own
        std::filesystem::path logFile{};                // stdout and stderr; /dev/null when empty
        std::string standardInput{};                    // written to the child's stdin, then closed
        std::filesystem::path workingDirectory{};
    };

    ChildProcess(std::vector<std::string> argv, Options options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Stops the child and returns its wait status; idempotent.
    int stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    // Kills every process whose command line holds `argument`: for servers whose per-client
    // processes leave the server's process group, so that none outlives its test.
    static void killAllWith(const std::string& argument);
    // Waits for the child to exit by itself; returns the exit code, or -1 on time-out or signal.
    int waitForExit(std::chrono::milliseconds timeout);
    std::string log() const;

private:
    pid_t pid_ = -1;
    int status_ = 0;
    std::filesystem::path logFile_;
};

// Runs a program to its end and returns its exit code (output to the given log, or discarded).
int runProgram(const std::vector<std::string>& argv, const std::filesystem::path& logFile = {});

// A TCP port on 127.0.0.1 that was free a moment ago.
int freeTcpPort();
// Polls until something accepts TCP connections on host:port, or the time runs out.
bool waitForTcpPort(const std::string& host, int port, std::chrono::milliseconds timeout);
// Debian's own Python for scripted peers: a version manager's shim on PATH can take seconds to start.
inline const char* const python3 = "/usr/bin/python3";

// Finds a program on PATH (or in /usr/sbin and /sbin, where servers live); empty when missing.
std::filesystem::path findProgram(const std::string& name);

} // namespace qarvo::test
