#pragma once
// The drag data of remote rows where the desktop speaks X Direct Save: beside the private types it
// offers the direct-save target, whose answer is the file promise. The receiver names the file it
// wants through the drag window's property; a local folder there gets "S" and every dragged row is
// downloaded into it afterwards, anything else gets "F" and nothing is written.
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

    RemoteDragData(std::vector<FileItem> items, Promise promise);

    // The name proposed to the receiver: the first dragged row's.
    QString proposedName() const;
    // The folder a receiver's URI names, when it is a file URI of this machine whose parent is an
    // existing local folder.
    static std::optional<std::filesystem::path> folderOf(const QByteArray& uri);

    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QByteArray answer() const;

    std::vector<FileItem> items_;
    Promise promise_;
    mutable std::optional<QByteArray> answer_;
};

} // namespace qarvo
