// What `cmake --install` leaves for a distribution and a user: a program that
// starts from its desktop entries wherever the install put it, stripped
// executables on request, a manifest that uninstalls every file, the icon
// theme's sizes, and metadata the distribution's validators accept.

#include "Install.h"

#include "platform/Preferences.h"
#include "support/QtPrinting.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace packaging;

namespace {

const QString desktopId = QString::fromLatin1(platform::BundleIdentifier);
const QString entryName = desktopId + QStringLiteral(".desktop");
const QString bundleTail = QStringLiteral(
    "/fennrow-screen-capture/Fennrow Screen Capture.app/Contents/MacOS/Fennrow Screen Capture");

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// desktop-file-validate prints warnings and hints but exits 0 on them.
void expectValidEntry(const QString& path)
{
    const CommandResult validated = runCommand(QStringLiteral("desktop-file-validate"), {path});
    EXPECT_EQ(validated.exitCode, 0) << validated.output.toStdString();
    EXPECT_EQ(validated.output.trimmed(), QString()) << path.toStdString();
}

// The Exec= program of an installed entry: absolute, inside the prefix, an
// executable that is the bundle's program with the bundle around it.
void expectStartsInstalledProgram(const Install& install, const QString& entryPath)
{
    const auto entry = readDesktopEntry(entryPath);
    const QString program = execProgram(entry.value(QStringLiteral("Exec")));
    SCOPED_TRACE("Exec=" + entry.value(QStringLiteral("Exec")).toStdString());
    ASSERT_TRUE(QFileInfo(program).isAbsolute());
    EXPECT_TRUE(program.startsWith(install.prefix() + QLatin1Char('/')));
    const QFileInfo onDisk(install.onDisk(program));
    ASSERT_TRUE(onDisk.exists());
    EXPECT_TRUE(onDisk.isExecutable());
    const QString target = onDisk.canonicalFilePath();
    EXPECT_TRUE(target.startsWith(QFileInfo(install.onDisk(install.prefix())).canonicalFilePath() + QLatin1Char('/')))
        << target.toStdString();
    EXPECT_TRUE(target.endsWith(bundleTail)) << target.toStdString();
    // What the program looks for next to itself.
    const QDir contents(QFileInfo(target).dir().filePath(QStringLiteral("..")));
    for (const char* part : {"Resources/Fennrow Screen Capture.pdf", "Resources/translations/fennrow_de.qm",
                             "Resources/Screencapture16.png", "Helpers/screencapture", "Helpers/system_profiler",
                             "Helpers/screencapture-desktop.so", "PlugIns/fennrow-network.so",
                             "PlugIns/fennrow-proxy-lookup"}) {
        EXPECT_TRUE(QFileInfo::exists(contents.filePath(QString::fromLatin1(part)))) << part;
    }
    EXPECT_TRUE(QFileInfo(contents.filePath(QStringLiteral("Helpers/screencapture"))).isExecutable());
}

// Section names of an ELF file, as readelf lists them.
QStringList elfSections(const QString& path)
{
    const CommandResult listed = runCommand(QStringLiteral("readelf"), {QStringLiteral("-S"), QStringLiteral("-W"), path});
    QStringList names;
    static const QRegularExpression row(QStringLiteral(R"(^\s*\[\s*\d+\]\s+(\S+))"));
    for (const QString& line : listed.output.split(QLatin1Char('\n'))) {
        const auto match = row.match(line);
        if (match.hasMatch())
            names << match.captured(1);
    }
    return names;
}

bool hasSymbols(const QString& path)
{
    const QStringList sections = elfSections(path);
    return sections.contains(QStringLiteral(".symtab"))
        || std::any_of(sections.begin(), sections.end(), [](const QString& s) { return s.startsWith(QStringLiteral(".debug")); });
}

// Every file and link below a folder, as absolute paths.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

} // namespace

// An install into a prefix of the user's own choice: the entries name the
// program there, also when the prefix holds a blank (Exec= must quote it).
TEST(Install, EntriesStartTheProgramInTheGivenPrefix)
{
    const QString systemAutostart = QStringLiteral("/etc/xdg/autostart/") + entryName;
    const bool systemAutostartBefore = QFileInfo::exists(systemAutostart);
    for (const char* prefix : {"prefix", "my programs"}) {
        SCOPED_TRACE(prefix);
        const Install install({.prefix = QString::fromLatin1(prefix)});
        ASSERT_EQ(install.result().exitCode, 0) << install.result().output.toStdString();
        for (const QString& entry : {install.prefix() + QStringLiteral("/share/applications/") + entryName,
                                     install.prefix() + QStringLiteral("/etc/xdg/autostart/") + entryName}) {
            SCOPED_TRACE(entry.toStdString());
            ASSERT_TRUE(QFileInfo::exists(entry));
            expectValidEntry(entry);
            expectStartsInstalledProgram(install, entry);
        }
    }
    EXPECT_EQ(QFileInfo::exists(systemAutostart), systemAutostartBefore)
        << "an install into a private prefix wrote into the system's autostart folder";
}

// A distribution's package build: the files go under DESTDIR, the entries
// name where the package puts them.
TEST(Install, DestdirStagesTheFilesAndEntriesNameTheFinalPaths)
{
    const Install install({.prefix = QStringLiteral("/usr"), .destdir = true});
    ASSERT_EQ(install.result().exitCode, 0) << install.result().output.toStdString();
    for (const QString& entry : {QStringLiteral("/usr/share/applications/") + entryName,
                                 QStringLiteral("/etc/xdg/autostart/") + entryName}) {
        SCOPED_TRACE(entry.toStdString());
        ASSERT_TRUE(QFileInfo::exists(install.onDisk(entry)));
        expectValidEntry(install.onDisk(entry));
        EXPECT_EQ(readDesktopEntry(install.onDisk(entry)).value(QStringLiteral("Exec")),
                  QStringLiteral("/usr/bin/fennrow-screen-capture"));
        expectStartsInstalledProgram(install, install.onDisk(entry));
    }
    // A software centre reads the metadata with the desktop entry and the icons beside it.
    const CommandResult tree = runCommand(QStringLiteral("appstreamcli"),
                                          {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), install.onDisk(QString())});
    EXPECT_EQ(tree.exitCode, 0) << tree.output.toStdString();
    EXPECT_FALSE(tree.output.contains(QRegularExpression(QStringLiteral("^\\s*[EW]: "), QRegularExpression::MultilineOption)))
        << tree.output.toStdString();

    // The link in bin/ is relative, so it works in the stage and once unpacked.
    const QFileInfo link(install.onDisk(QStringLiteral("/usr/bin/fennrow-screen-capture")));
    ASSERT_TRUE(link.isSymLink());
    EXPECT_TRUE(QFileInfo(link.symLinkTarget()).exists());
    const std::string target = std::filesystem::read_symlink(link.filePath().toStdString()).string();
    EXPECT_TRUE(target.starts_with("../")) << target;
}

// The README's uninstall: every installed file is in install_manifest.txt,
// and removing those leaves no file behind.
TEST(Install, ManifestRemovesEveryInstalledFile)
{
    const Install install({});
    ASSERT_EQ(install.result().exitCode, 0) << install.result().output.toStdString();
    const QStringList installed = filesBelow(install.prefix());
    ASSERT_FALSE(installed.isEmpty());
    QStringList manifest =
        readAll(QStringLiteral(FENNROW_BINARY_DIR "/install_manifest.txt")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    manifest.sort();
    EXPECT_EQ(manifest, installed);

    const CommandResult removed =
        runCommand(QStringLiteral("xargs"), {QStringLiteral("-d"), QStringLiteral("\\n"), QStringLiteral("-a"),
                                             QStringLiteral(FENNROW_BINARY_DIR "/install_manifest.txt"),
                                             QStringLiteral("rm"), QStringLiteral("-f")});
    EXPECT_EQ(removed.exitCode, 0) << removed.output.toStdString();
    EXPECT_EQ(filesBelow(install.prefix()), QStringList());
}

// `--strip` strips the program, the helpers and the modules; the
// build's own copies keep their symbols.
TEST(Install, StripRemovesSymbolsFromEveryExecutable)
{
    const Install install({.strip = true});
    ASSERT_EQ(install.result().exitCode, 0) << install.result().output.toStdString();
    const QString program =
        QFileInfo(install.prefix() + QStringLiteral("/bin/fennrow-screen-capture")).canonicalFilePath();
    const QDir contents(QFileInfo(program).dir().filePath(QStringLiteral("..")));
    const QDir built(QStringLiteral(FENNROW_BUNDLE_DIR "/Contents"));
    for (const char* file : {"MacOS/Fennrow Screen Capture", "Helpers/screencapture", "Helpers/system_profiler",
                             "Helpers/screencapture-desktop.so", "PlugIns/fennrow-network.so",
                             "PlugIns/fennrow-proxy-lookup"}) {
        SCOPED_TRACE(file);
        const QString name = QString::fromLatin1(file);
        ASSERT_TRUE(QFileInfo::exists(contents.filePath(name)));
        ASSERT_FALSE(elfSections(contents.filePath(name)).isEmpty()) << "not an ELF file";
        EXPECT_FALSE(hasSymbols(contents.filePath(name)));
        EXPECT_LT(QFileInfo(contents.filePath(name)).size(), QFileInfo(built.filePath(name)).size());
    }
    EXPECT_TRUE(hasSymbols(built.filePath(QStringLiteral("MacOS/Fennrow Screen Capture"))))
        << "the build is expected to carry symbols, or this test shows nothing";
}

// Every size the icon theme asks for, at its size and sharp: the straight
// edges of the drawing fall on whole pixels, so only the rounded corners
// hold partly covered pixels. A picture scaled to a size that is no multiple
// of its grid has soft edges all round.
TEST(Install, IconThemeHasEverySizeSharp)
{
    const Install install({});
    ASSERT_EQ(install.result().exitCode, 0) << install.result().output.toStdString();
    const QString icon =
        readDesktopEntry(install.prefix() + QStringLiteral("/share/applications/") + entryName).value(QStringLiteral("Icon"));
    ASSERT_FALSE(icon.isEmpty());
    const QString theme = install.prefix() + QStringLiteral("/share/icons/hicolor/");
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QString path = theme + QStringLiteral("%1x%1/apps/").arg(size) + icon + QStringLiteral(".png");
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_EQ(image.size(), QSize(size, size));
        if (size > 64)
            continue; // the detailed drawing has fine lines on purpose
        // Along the middle row and the middle column, the picture's outermost
        // pixels are either fully covered or empty.
        auto soft = [&](int x, int y) {
            const int alpha = qAlpha(image.pixel(x, y));
            return alpha > 0 && alpha < 255;
        };
        int softEdges = 0;
        for (int i = 0; i < size; ++i) {
            softEdges += soft(i, size / 2) + soft(size / 2, i);
            softEdges += soft(i, size / 2 - 1) + soft(size / 2 - 1, i);
        }
        EXPECT_EQ(softEdges, 0);
    }
    const QString symbolic = theme + QStringLiteral("symbolic/apps/") + icon + QStringLiteral("-symbolic.svg");
    QXmlStreamReader svg(readAll(symbolic));
    ASSERT_TRUE(svg.readNextStartElement()) << symbolic.toStdString();
    EXPECT_EQ(svg.name(), QStringLiteral("svg"));
    EXPECT_EQ(svg.attributes().value(QStringLiteral("viewBox")), QStringLiteral("0 0 16 16"));
    while (!svg.atEnd())
        svg.readNext();
    EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
}

// The desktop entry and the software centre's metadata: accepted by the
// distribution's validators, in English and German, and naming each other,
// the program, the icon and the window class as installed.
TEST(Install, MetadataAgreesWithTheInstalledFiles)
{
    const Install install({});
    ASSERT_EQ(install.result().exitCode, 0) << install.result().output.toStdString();
    const QString share = install.prefix() + QStringLiteral("/share/");

    const auto entry = readDesktopEntry(share + QStringLiteral("applications/") + entryName);
    for (const char* key : {"Name", "Name[de]", "Comment", "Comment[de]", "Keywords", "Keywords[de]", "Icon"})
        EXPECT_FALSE(entry.value(QString::fromLatin1(key)).isEmpty()) << key;
    // The window class the program gives its windows: its bundle executable's name.
    EXPECT_EQ(entry.value(QStringLiteral("StartupWMClass")), QStringLiteral("Fennrow Screen Capture"));
    const QStringList mainCategories{"AudioVideo", "Audio", "Video",    "Development", "Education", "Game",
                                     "Graphics",   "Network", "Office", "Science",     "Settings",  "System",
                                     "Utility"};
    const QStringList categories = entry.value(QStringLiteral("Categories")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    EXPECT_EQ(std::count_if(categories.begin(), categories.end(), [&](const QString& c) { return mainCategories.contains(c); }),
              1)
        << "one main category, or the menus list the application twice";

    const QString metainfo = share + QStringLiteral("metainfo/") + desktopId + QStringLiteral(".metainfo.xml");
    const CommandResult validated =
        runCommand(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_EQ(validated.exitCode, 0) << validated.output.toStdString();
    EXPECT_FALSE(validated.output.contains(QRegularExpression(QStringLiteral("^[EW]: "), QRegularExpression::MultilineOption)))
        << validated.output.toStdString();

    // What the metadata names.
    QXmlStreamReader xml(readAll(metainfo));
    QMap<QString, QStringList> texts; // element[@lang] -> texts
    QStringList screenshots;
    QString releaseVersion;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        const QString lang = xml.attributes().value(QStringLiteral("xml:lang")).toString();
        if (name == QStringLiteral("release"))
            releaseVersion = xml.attributes().value(QStringLiteral("version")).toString();
        if (name == QStringLiteral("image")) {
            screenshots << xml.readElementText().section(QLatin1Char('/'), -1);
            continue;
        }
        if (name == QStringLiteral("ul") || name == QStringLiteral("description") || name == QStringLiteral("component")
            || name == QStringLiteral("screenshots") || name == QStringLiteral("screenshot")
            || name == QStringLiteral("releases") || name == QStringLiteral("release")
            || name == QStringLiteral("content_rating") || name == QStringLiteral("provides")
            || name == QStringLiteral("supports"))
            continue;
        texts[lang.isEmpty() ? name : name + QLatin1Char('@') + lang] << xml.readElementText().simplified();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(texts.value(QStringLiteral("id")), QStringList{desktopId});
    EXPECT_EQ(texts.value(QStringLiteral("launchable")), QStringList{entryName});
    EXPECT_EQ(texts.value(QStringLiteral("name")), QStringList{entry.value(QStringLiteral("Name"))});
    for (const char* translated : {"name@de", "summary@de", "p@de", "li@de", "caption@de"})
        EXPECT_FALSE(texts.value(QString::fromLatin1(translated)).isEmpty()) << translated;
    EXPECT_EQ(texts.value(QStringLiteral("p")).size(), texts.value(QStringLiteral("p@de")).size());
    EXPECT_EQ(texts.value(QStringLiteral("li")).size(), texts.value(QStringLiteral("li@de")).size());
    EXPECT_EQ(releaseVersion, QStringLiteral(FENNROW_VERSION));
    for (const QString& binary : texts.value(QStringLiteral("binary")))
        EXPECT_TRUE(QFileInfo(install.prefix() + QStringLiteral("/bin/") + binary).isExecutable()) << binary.toStdString();
    // The screenshots are the ones the end-to-end test makes for the README.
    QStringList made = QDir(QStringLiteral(FENNROW_SOURCE_DIR "/docs/screenshots"))
                           .entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    screenshots.sort();
    EXPECT_EQ(screenshots, made);

    // The licence, where distributions look for it.
    const QString license = readAll(share + QStringLiteral("doc/fennrow-screen-capture/LICENSE"));
    EXPECT_TRUE(license.startsWith(QStringLiteral("MIT License")));
    EXPECT_EQ(license, readAll(QStringLiteral(FENNROW_SOURCE_DIR "/LICENSE")));
}

// The Exec= reading the tests rely on, against the quoting rules of desktop entries.
TEST(DesktopEntryExec, UndoesEscapesAndQuoting)
{
    const struct {
        const char* exec;
        const char* program;
    } cases[] = {
        {"/usr/bin/fennrow-screen-capture", "/usr/bin/fennrow-screen-capture"},
        {"/usr/bin/fennrow-screen-capture %U", "/usr/bin/fennrow-screen-capture"},
        {R"("/opt/my programs/bin/fennrow-screen-capture")", "/opt/my programs/bin/fennrow-screen-capture"},
        {R"("/opt/a\\\\b/\\$x/\\"q\\"/p" --flag)", R"(/opt/a\b/$x/"q"/p)"},
        {R"("/opt/unterminated)", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(execProgram(QString::fromUtf8(c.exec)), QString::fromUtf8(c.program)) << c.exec;
}
