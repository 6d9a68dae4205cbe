#include "Shell/RemoteDragData.h"

#include "Shell/DirectSaveProperty.h"

#include <QPointer>
#include <QSysInfo>
#include <QUrl>

namespace qarvo {

namespace {
// The data of the drag that began last: only its receiver still asks.
QPointer<const RemoteDragData>& newest() {
    static QPointer<const RemoteDragData> data;
    return data;
}
} // namespace

RemoteDragData::RemoteDragData(std::vector<FileItem> items, Promise promise, Refusal refusal)
    : items_(std::move(items)), promise_(std::move(promise)), refusal_(std::move(refusal)) {
    newest() = this;
}

QString RemoteDragData::proposedName() const {
    return items_.empty() ? QStringLiteral("download") : QString::fromStdString(items_.front().name);
}

std::optional<std::filesystem::path> RemoteDragData::folderOf(const QByteArray& uri) {
    const QUrl url(QString::fromUtf8(uri), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != "file") return std::nullopt;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare("localhost", Qt::CaseInsensitive) != 0 &&
        host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const std::filesystem::path file = url.path().toStdString();
    if (!file.is_absolute() || !file.has_filename()) return std::nullopt;
    std::error_code error;
    const std::filesystem::path folder = file.parent_path();
    if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
    return folder;
}

QStringList RemoteDragData::formats() const {
    return QMimeData::formats() << DirectSaveProperty::mimeType();
}

QVariant RemoteDragData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != DirectSaveProperty::mimeType()) return QMimeData::retrieveData(mimeType, type);
    // Qt keeps a dropped drag whose receiver never finished (a file manager's error box) and may
    // hand it the next receiver's question: that question is the newest drag's.
    const RemoteDragData* asked = newest() ? newest().data() : this;
    return asked->answer(DirectSaveProperty::value());
}

// The receiver may ask more than once; the promise is kept once, with the first answer. Some ask
// while the pointer still hovers, before they have written anything (PCManFM's drag-motion
// code): that question is not the drop's and is answered with nothing. GTK receivers write the
// property's length plus its terminating NUL.
QByteArray RemoteDragData::answer(QByteArray value) const {
    if (answer_) return *answer_;
    if (value.endsWith('\0')) value.chop(1);
    if (value.isEmpty() || value == proposedName().toUtf8()) return {};
    const std::optional<std::filesystem::path> folder = folderOf(value);
    answer_ = folder ? "S" : "F";
    if (folder && promise_) promise_(items_, *folder);
    if (!folder && refusal_) refusal_(value);
    return *answer_;
}

} // namespace qarvo
