#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A home folder of the test's own, with a Pictures folder in it; the
// environment points back to the previous home when it goes.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir_.path(); }
    QString pictures() const { return dir_.path() + QStringLiteral("/Pictures"); }
    // Writes `contents` to a file at `relativePath` under the home, making folders.
    QString writeFile(const QString& relativePath, const QByteArray& contents = {}) const;

private:
    QTemporaryDir dir_;
    QByteArray oldHome_;
    QByteArray oldConfig_;
};
