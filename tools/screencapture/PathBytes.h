#pragma once

#include <QByteArray>
#include <QString>

namespace capturetool {

// File names are bytes; the tool's texts are Unicode. A byte that is not
// part of valid UTF-8 (a name from an older system or another platform)
// travels as the lone surrogate U+DC80 + byte, so every name the tool was
// given goes back to the file system exactly as it came.
QString decodePath(const QByteArray& bytes);
QByteArray encodePath(const QString& path);

} // namespace capturetool
