#pragma once
// The drag data of remote rows where the desktop speaks X Direct Save: beside the private types it
// offers the direct-save target, whose answer is the file promise. The receiver names the file it
// wants through the drag window's property; a local folder there gets "S" and every dragged row is
// downloaded into it afterwards, anything else gets "F", a reason, and nothing is written. Asked
// before it has named one (the property still holds the proposed name), it gets an empty answer.
#include "Text/FileItem.h"

#include <QMimeData>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace qarvo {

class RemoteDragData : public QMimeData {
    Q_OBJECT
public:
    using Promise = std::function<void(const std::vector<FileItem>&, const std::filesystem::path& folder)>;
    // Told the receiver's URI when it is refused.
    using Refusal = std::function<void(const QByteArray& uri)>;

    RemoteDragData(std::vector<FileItem> items, Promise promise, Refusal refusal);

    // The name proposed to the receiver: the first dragged row's.
    QString proposedName() const;
    // The folder a receiver's URI names, when it is a file URI of this machine whose parent is an
    // existing local folder.
    static std::optional<std::filesystem::path> folderOf(const QByteArray& uri);
    // The answer to a receiver whose property holds `value` now, keeping the promise or telling
    // the refusal the first time it is not empty; later calls repeat that first answer.
    QByteArray answer(QByteArray value) const;

    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    std::vector<FileItem> items_;
    Promise promise_;
    Refusal refusal_;
    mutable std::optional<QByteArray> answer_;
};

} // namespace qarvo
