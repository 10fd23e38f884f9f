/*
 * Writes a .ts file around the given context XML and runs Qt's lrelease on it, which puts the .qm
 * next to it under the same base name.
 */
#include "support/Translation.h"

#include <QFile>
#include <QLibraryInfo>
#include <QProcess>

bool compileTranslation(const QString& folder, const QString& language, const QString& contexts)
{
    const QString base = folder + QStringLiteral("/fennrow_") + language;
    QFile ts(base + QStringLiteral(".ts"));
    if (!ts.open(QIODevice::WriteOnly))
        return false;
    ts.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                            "<TS version=\"2.1\" language=\"%1\">\n%2</TS>\n")
                 .arg(language, contexts)
                 .toUtf8());
    ts.close();
    const QString lrelease = QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/lrelease");
    // Success is only an exit status of 0, so an lrelease that can't be started or that crashes
    // also counts as failure.
    return QProcess::execute(lrelease, {QStringLiteral("-silent"), ts.fileName(), QStringLiteral("-qm"),
                                        base + QStringLiteral(".qm")})
        == 0;
}
