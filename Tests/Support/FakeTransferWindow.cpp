/*
 * Records what the transfer code reports and answers its questions from queues that the test
 * fills. Reports append to vectors and counters under one mutex, and the getters return copies
 * under the same mutex, so a test can examine a result while workers keep reporting.
 * transfersEnded and waitUntilEnded meet at a condition variable, which lets a test block until a
 * batch is over before it reads the records. The answer queues are public while the mutex is
 * private, so they are best filled before the transfers start.
 */
#include "FakeTransferWindow.h"

namespace qarvo::test {

namespace {

// The caller holds the lock, since this changes the queue. With one answer queued, the first
// question takes it and the second gets the fallback.
template <typename T, typename Default> T nextAnswer(std::deque<T>& answers, Default fallback) {
    if (answers.empty()) return fallback;
    T answer = answers.front();
    answers.pop_front();
    return answer;
}

} // namespace

// The returned function holds copies of both members, so changing them later doesn't affect a
// setup already handed out. The test's hook runs after setOptions and can therefore override those
// settings.
std::function<void(FTPClient&)> FakeTransferWindow::workerClientSetup() const {
    return [settings = settings, configure = configure](FTPClient& client) {
        client.setOptions(settings);
        if (configure) configure(client);
    };
}

void FakeTransferWindow::appendTaskLog(const std::string& line) {
    std::lock_guard guard(lock_);
    log_.push_back(line);
}

void FakeTransferWindow::logLocalCommand(const std::string& command) {
    appendTaskLog("local: " + command);
}

void FakeTransferWindow::setPendingTransfers(std::int64_t) {}

void FakeTransferWindow::setTransferBusy(bool busy) {
    std::lock_guard guard(lock_);
    busy_.push_back(busy);
}

void FakeTransferWindow::transfersEnded() {
    {
        std::lock_guard guard(lock_);
        ++ends_;
    }
    // Notified after the lock is released, so that a woken waiter can take the mutex at once.
    ended_.notify_all();
}

void FakeTransferWindow::showPacket(int worker, std::int64_t outstanding, const TransPacket& packet,
                                    KanjiCode textCode) {
    std::lock_guard guard(lock_);
    shown_.push_back({worker, outstanding, packet, textCode});
    panels_.push_back(
        "show " + std::to_string(worker) + " " +
        (packet.command == TransPacket::Command::stor ? packet.local.string() : packet.remote.string()));
}

void FakeTransferWindow::showProgress(int, std::int64_t, const TransPacket&,
                                      std::chrono::steady_clock::time_point) {
    std::lock_guard guard(lock_);
    ++progress_;
}

void FakeTransferWindow::showFinished(int worker) {
    std::lock_guard guard(lock_);
    ++finished_;
    panels_.push_back("finished " + std::to_string(worker));
}

void FakeTransferWindow::hidePanel(int worker) {
    std::lock_guard guard(lock_);
    panels_.push_back("hide " + std::to_string(worker));
}

void FakeTransferWindow::alertInvalidPath(const TransPacket& packet) {
    std::lock_guard guard(lock_);
    questions_.push_back("invalid path " + packet.remote);
}

TransferWindow::DeleteAnswer FakeTransferWindow::askDelete(const TransPacket& packet) {
    // Runs before the lock is taken: the mutex isn't recursive, so a hook that called a getter
    // such as questions() would otherwise deadlock.
    if (onQuestion) onQuestion();
    std::lock_guard guard(lock_);
    questions_.push_back("delete " +
                         (packet.remote.empty() ? packet.local.string() : packet.remote.string()));
    return nextAnswer(deleteAnswers, DeleteAnswer::keep);
}

TransferWindow::ErrorAnswer FakeTransferWindow::askTransferError(const TransPacket& packet,
                                                                 const std::string&) {
    if (onQuestion) onQuestion();
    std::lock_guard guard(lock_);
    questions_.push_back("error " + packet.remote);
    return nextAnswer(errorAnswers, ErrorAnswer{ErrorAnswer::Choice::skip, false});
}

TransferWindow::RestartAnswer FakeTransferWindow::askRestartWithoutResume(const TransPacket& packet) {
    std::lock_guard guard(lock_);
    questions_.push_back("restart " + packet.remote);
    return nextAnswer(restartAnswers, RestartAnswer::skip);
}

bool FakeTransferWindow::waitUntilEnded(int batches, std::chrono::seconds timeout) {
    std::unique_lock guard(lock_);
    // The count is a running total that is never reset, so a batch that ended before the call
    // counts at once, and waiting for a second batch takes 2, not 1.
    return ended_.wait_for(guard, timeout, [&] { return ends_ >= batches; });
}

std::vector<std::string> FakeTransferWindow::log() const {
    std::lock_guard guard(lock_);
    return log_;
}

std::vector<FakeTransferWindow::Shown> FakeTransferWindow::shown() const {
    std::lock_guard guard(lock_);
    return shown_;
}

std::vector<std::string> FakeTransferWindow::questions() const {
    std::lock_guard guard(lock_);
    return questions_;
}

std::vector<bool> FakeTransferWindow::busyChanges() const {
    std::lock_guard guard(lock_);
    return busy_;
}

std::vector<std::string> FakeTransferWindow::panelEvents() const {
    std::lock_guard guard(lock_);
    return panels_;
}

int FakeTransferWindow::finished() const {
    std::lock_guard guard(lock_);
    return finished_;
}

int FakeTransferWindow::progressReports() const {
    std::lock_guard guard(lock_);
    return progress_;
}

int FakeTransferWindow::ends() const {
    std::lock_guard guard(lock_);
    return ends_;
}

} // namespace qarvo::test
