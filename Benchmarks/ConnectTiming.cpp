// Times the connect command from the call to the remote pane filled, against the peers that do the
// same in one process: curl listing the FTP root (-w %{time_total}) and `sftp -b` listing the start
// folder through a fresh control master. Rounds alternate between Qarvo and the peer; the report
// gives medians and the ratio qarvo/peer (below 1.0: Qarvo is faster). Needs root for vsftpd.
// Run with QT_QPA_PLATFORM=offscreen; QARVO_BENCH_ROUNDS sets the rounds (default 5, at least 3).
#include "FTPTestSession.h"
#include "QarvoMac/WindowTestSupport.h"
#include "SSH/SSHMaster.h"
#include "SshdHost.h"
#include "TempDir.h"
#include "TempHome.h"
#include "VsftpdServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace qarvo;
using namespace qarvo::test;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds from the connect call to its completion (the pane filled), then a disconnect.
double timeConnect(MainWindowController& window, const HostSetting& host, const std::string& password) {
    std::optional<bool> done;
    QElapsedTimer clock;
    clock.start();
    window.connect(host, password, [&](bool success) { done = success; });
    waitUntil([&] { return done.has_value(); }, 60000);
    const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (!done.value_or(false)) {
        std::fprintf(stderr, "connect failed\n");
        std::exit(1);
    }
    window.disconnect();
    window.ftpQueue.sync([] {});
    SSHMaster::stopAll();
    return elapsed;
}

// Milliseconds a shell command took as a whole process.
double timeCommand(const std::string& command) {
    QElapsedTimer clock;
    clock.start();
    if (std::system((command + " > /dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "peer failed: %s\n", command.c_str());
        std::exit(1);
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void report(const char* what, const std::vector<double>& ours, const std::vector<double>& peer,
            const char* name) {
    const double a = median(ours), b = median(peer);
    std::printf("%-28s qarvo %8.1f ms   %-8s %8.1f ms   ratio %.2f\n", what, a, name, b, a / b);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const char* roundsText = std::getenv("QARVO_BENCH_ROUNDS");
    const int rounds = std::max(3, roundsText ? std::atoi(roundsText) : 5);
    TempHome home;
    MainThreadHop::install(&application);
    MainWindowController window;

    if (VsftpdServer::available()) {
        VsftpdServer server;
        for (int i = 0; i < 20; ++i)
            server.putUserFile("file-" + std::to_string(i) + ".txt", "x");
        const HostSetting host = vsftpdHost(server, VsftpdServer::Security::plain);
        const std::string curl = "curl -s -o /dev/null ftp://" + VsftpdServer::userName() + ":" +
                                 VsftpdServer::password() + "@127.0.0.1:" + std::to_string(server.port()) +
                                 "/";
        std::vector<double> ours, peer;
        for (int round = 0; round < rounds; ++round) {
            ours.push_back(timeConnect(window, host, VsftpdServer::password()));
            peer.push_back(timeCommand(curl));
        }
        report("FTP connect and list", ours, peer, "curl");
    } else {
        std::printf("FTP: vsftpd needs root, skipped\n");
    }

    SshdServer sshd;
    setenv("QARVO_SSH_EXTRA", sshd.clientOptions(sshd.knownHosts()).c_str(), 1);
    TempDir folder("qarvo-bench-sftp");
    const HostSetting host = sshdHost(sshd, folder.path());
    const std::string batch = (folder.path() / "batch").string();
    std::system(("echo ls > '" + batch + "'").c_str());
    const std::string sftp =
        "sftp -b '" + batch + "' -i '" + sshd.clientKey().string() + "' -P " + std::to_string(sshd.port()) +
        " -F /dev/null -o IdentitiesOnly=yes -o UserKnownHostsFile='" + sshd.knownHosts().string() +
        "' -o StrictHostKeyChecking=yes -o ControlMaster=yes" + " -o ControlPath='" + folder.path().string() +
        "/cm-%C' -o ControlPersist=no " + SshdServer::currentUser() + "@127.0.0.1:'" +
        folder.path().string() + "'";
    std::vector<double> ours, peer;
    for (int round = 0; round < rounds; ++round) {
        ours.push_back(timeConnect(window, host, ""));
        peer.push_back(timeCommand(sftp));
    }
    report("SFTP connect and list", ours, peer, "sftp -b");
    MainThread::install({});
    return 0;
}
