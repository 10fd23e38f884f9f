/*
 * Runs outside programs with their output merged and a time limit, installs the build tree with
 * CMake's install step into a temporary folder of the test's own, and reads desktop entries.
 * Install's constructor runs the install once, either into a prefix inside that folder or staged
 * under DESTDIR. The result and the paths are read from the object afterwards.
 */
#include "Install.h"

#include <QFile>
#include <QProcess>
#include <QTextStream>

namespace packaging {

CommandResult runCommand(const QString& program, const QStringList& arguments,
                         const QMap<QString, QString>& environment, int timeoutMs)
{
    QProcess process;
    // The caller's entries override variables of the same name inherited from the system
    // environment.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    CommandResult result;
    // If the program fails to start or finish, exitCode stays -1 and the output only names the
    // program.
    if (!process.waitForStarted(10000)) {
        result.output = program + QStringLiteral(" did not start");
        return result;
    }
    // A program that reads standard input sees its end at once instead of waiting until the time
    // limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(3000);
        result.output = program + QStringLiteral(" did not finish");
        return result;
    }
    result.output = QString::fromUtf8(process.readAll());
    // A crash also yields -1, the same as a program that never started or finished.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

Install::Install(const Options& options)
{
    QStringList arguments{QStringLiteral("--install"), QStringLiteral(FENNROW_BINARY_DIR)};
    QMap<QString, QString> environment;
    if (options.destdir) {
        // The prefix stays as given, so with "/usr" the files land under <folder>/stage/usr, and
        // onDisk prepends the stage.
        destdir_ = dir_.path() + QStringLiteral("/stage");
        prefix_ = options.prefix;
        environment.insert(QStringLiteral("DESTDIR"), destdir_);
    } else {
        // destdir_ stays empty here, so onDisk returns paths unchanged.
        prefix_ = dir_.path() + QLatin1Char('/') + options.prefix;
        // A prefix of the user's own: no autostart folder outside it.
        environment.insert(QStringLiteral("DESTDIR"), QString());
    }
    arguments << QStringLiteral("--prefix") << prefix_;
    if (options.strip)
        arguments << QStringLiteral("--strip");
    result_ = runCommand(QStringLiteral(FENNROW_CMAKE_COMMAND), arguments, environment);
}

QString Install::onDisk(const QString& finalPath) const
{
    return destdir_ + finalPath;
}

QMap<QString, QString> readDesktopEntry(const QString& path)
{
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    QTextStream in(&file);
    bool inMainGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1Char('['))) {
            // Any group header switches, so keys of later groups are skipped; a repeated key keeps
            // its last value.
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // equals > 0 skips lines without a key, such as "=x".
        if (inMainGroup && equals > 0 && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

QString execProgram(const QString& execValue)
{
    // The entry's string escapes first.
    QString value;
    for (qsizetype i = 0; i < execValue.size(); ++i) {
        const QChar c = execValue.at(i);
        // A lone trailing backslash is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == execValue.size()) {
            value += c;
            continue;
        }
        const QChar next = execValue.at(++i);
        value += next == QLatin1Char('s')   ? QChar(' ')
                 : next == QLatin1Char('n') ? QChar('\n')
                 : next == QLatin1Char('t') ? QChar('\t')
                                            : next;
    }
    // Then the argument: up to the first blank, or a quoted one.
    if (!value.startsWith(QLatin1Char('"')))
        return value.section(QLatin1Char(' '), 0, 0);
    QString program;
    for (qsizetype i = 1; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('"'))
            return program;
        // Inside quotes, a backslash takes the next character literally, so "\$" gives "$".
        if (c == QLatin1Char('\\') && i + 1 < value.size())
            program += value.at(++i);
        else
            program += c;
    }
    return QString(); // no closing quote
}

} // namespace packaging
