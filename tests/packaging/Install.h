#pragma once

// Installs the build tree as a packager or a user does, into a folder of the
// test's own, and reads what the install left there.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace packaging {

struct CommandResult {
    int exitCode = -1;
    QString output; // standard output and error together
};

// Runs a program to its end (at most `timeoutMs`).
CommandResult runCommand(const QString& program, const QStringList& arguments,
                         const QMap<QString, QString>& environment = {}, int timeoutMs = 120000);

// One install of the build tree.
class Install {
public:
    // `prefix` relative to the test's folder (it may hold blanks), or absolute
    // when staged under DESTDIR. With `destdir`, everything goes under the
    // test's folder's "stage" and the prefix only names the final paths.
    struct Options {
        QString prefix = QStringLiteral("prefix");
        bool destdir = false;
        bool strip = false;
    };
    explicit Install(const Options& options);

    // What `cmake --install` answered.
    const CommandResult& result() const { return result_; }
    // The prefix the installed files name (as an installed program sees it).
    QString prefix() const { return prefix_; }
    // Where a path under the prefix lies on disk now (under DESTDIR if staged).
    QString onDisk(const QString& finalPath) const;
    // The test's own folder.
    QString root() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString prefix_;
    QString destdir_;
    CommandResult result_;
};

// The keys of a desktop entry's [Desktop Entry] group, as written.
QMap<QString, QString> readDesktopEntry(const QString& path);

// The program an Exec= value starts: its first argument with the entry's
// string escapes and the argument quoting undone.
QString execProgram(const QString& execValue);

} // namespace packaging
