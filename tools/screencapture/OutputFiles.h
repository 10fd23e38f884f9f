#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace capturetool {

// Why `path` cannot take a capture, or empty when it can: its folder must
// exist and be writable, and the path must not name a folder.
QString unwritableReason(const QString& path);

// Writes every file or none: each goes to a temporary file in its own folder
// first and is renamed into place only once all of them are complete.
bool writeAll(const QList<QPair<QString, QByteArray>>& files, QString* error);

} // namespace capturetool
