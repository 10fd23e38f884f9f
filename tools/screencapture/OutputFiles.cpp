#include "OutputFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>
#include <vector>

namespace capturetool {

QString unwritableReason(const QString& path)
{
    const QFileInfo file(path);
    if (file.isDir())
        return QStringLiteral("cannot write %1: it is a folder").arg(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("cannot write %1: no such folder").arg(path);
    if (!folder.isWritable())
        return QStringLiteral("cannot write %1: permission denied").arg(path);
    return {};
}

bool writeAll(const QList<QPair<QString, QByteArray>>& files, QString* error)
{
    std::vector<std::unique_ptr<QSaveFile>> pending;
    for (const auto& [path, data] : files) {
        auto file = std::make_unique<QSaveFile>(path);
        if (!file->open(QIODevice::WriteOnly) || file->write(data) != data.size()) {
            *error = QStringLiteral("cannot write %1: %2").arg(path, file->errorString());
            return false; // the unsaved temporary files go with `pending`
        }
        pending.push_back(std::move(file));
    }
    QStringList committed;
    for (auto& file : pending) {
        if (!file->commit()) {
            *error = QStringLiteral("cannot write %1: %2").arg(file->fileName(), file->errorString());
            for (const QString& done : committed)
                QFile::remove(done);
            return false;
        }
        committed.append(file->fileName());
    }
    return true;
}

} // namespace capturetool
