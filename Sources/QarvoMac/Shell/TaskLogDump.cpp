#include "Shell/TaskLogDump.h"

#include <QByteArray>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qarvo {

std::unique_ptr<TaskLogDump> TaskLogDump::fromEnvironment() {
    const char* file = std::getenv("QARVO_DUMP_LOG");
    if (!file || !*file) return nullptr;
    try {
        return std::make_unique<TaskLogDump>(file);
    } catch (const std::system_error&) {
        // The dump is an aid; the log in the window is what counts.
        return nullptr;
    }
}

TaskLogDump::TaskLogDump(const std::filesystem::path& file)
    : fd_(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600)) {
    if (!fd_) throw std::system_error(errno, std::generic_category(), file.string());
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0)
        throw std::system_error(errno, std::generic_category(), file.string());
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        throw std::system_error(EPERM, std::generic_category(), file.string());
    // A file left by an earlier run starts empty and private, whatever mode it had.
    if (::fchmod(fd_.get(), 0600) != 0 || ::ftruncate(fd_.get(), 0) != 0)
        throw std::system_error(errno, std::generic_category(), file.string());
}

void TaskLogDump::append(const QString& text) {
    const QByteArray bytes = visible(text).toUtf8();
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd_.get(), bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // a full disk loses the dump, never the window's log
        written += n;
    }
}

QString TaskLogDump::visible(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control && c != u'\n' && c != u'\t')
            shown +=
                QStringLiteral("\\x") + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        else
            shown += c;
    }
    return shown;
}

} // namespace qarvo
