#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

// A home folder whose name is no valid UTF-8 (a Latin-1 "ö"), as older
// systems and unpacked archives have them. HOME names it while it lives;
// XDG_CONFIG_HOME is unset, so the desktop's settings are under it too.
class ByteHome {
public:
    ByteHome()
        : oldHome_(qgetenv("HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME")),
          path_(QFile::encodeName(dir_.path()) + "/j\xF6rg")
    {
        ::mkdir(path_.constData(), 0755);
        qputenv("HOME", path_);
        qunsetenv("XDG_CONFIG_HOME");
    }
    ~ByteHome()
    {
        removeContents(QFile::encodeName(dir_.path()));
        qputenv("HOME", oldHome_);
        if (!oldConfig_.isEmpty())
            qputenv("XDG_CONFIG_HOME", oldConfig_);
    }
    ByteHome(const ByteHome&) = delete;
    ByteHome& operator=(const ByteHome&) = delete;

    const QByteArray& path() const { return path_; }

    // Writes `contents` to the file at `relative` under the home, making its folder.
    void write(const QByteArray& relative, const QByteArray& contents) const
    {
        const QByteArray file = path_ + '/' + relative;
        ::mkdir(file.left(file.lastIndexOf('/')).constData(), 0755);
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const auto written = ::write(fd, contents.constData(), size_t(contents.size()));
            ::close(fd);
        }
    }
    // The contents of the file at `absolute`, or "<missing>".
    static QByteArray read(const QByteArray& absolute)
    {
        const int fd = ::open(absolute.constData(), O_RDONLY);
        if (fd < 0)
            return "<missing>";
        QByteArray contents(4096, '\0');
        const ssize_t got = ::read(fd, contents.data(), size_t(contents.size()));
        ::close(fd);
        contents.resize(got < 0 ? 0 : got);
        return contents;
    }
    // The names in the folder that holds the home: the home alone, unless
    // something made a folder with a name of its own.
    QList<QByteArray> homeAndSiblings() const { return names(QFile::encodeName(dir_.path())); }

    // Removes everything in `folder`, names that are no text included (which
    // Qt's text paths cannot name).
    static void removeContents(const QByteArray& folder)
    {
        for (const QByteArray& name : names(folder))
            ::nftw((folder + '/' + name).constData(),
                   [](const char* path, const struct stat*, int, FTW*) { return std::remove(path); }, 16,
                   FTW_DEPTH | FTW_PHYS);
    }

    // The path a file: address names, as the desktop's programs decode it:
    // percent escapes back to bytes. Empty for any other address.
    static QByteArray pathOfFileUrl(const QString& url)
    {
        const QString scheme = QStringLiteral("file://");
        return url.startsWith(scheme) ? QByteArray::fromPercentEncoding(url.mid(scheme.size()).toUtf8()) : QByteArray();
    }
    static bool exists(const QByteArray& path)
    {
        struct stat info {};
        return !path.isEmpty() && ::stat(path.constData(), &info) == 0;
    }

    static QList<QByteArray> names(const QByteArray& folder)
    {
        QList<QByteArray> found;
        if (DIR* d = ::opendir(folder.constData())) {
            while (const dirent* entry = ::readdir(d)) {
                const QByteArray name(entry->d_name);
                if (name != "." && name != "..")
                    found << name;
            }
            ::closedir(d);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    QTemporaryDir dir_;
    QByteArray oldHome_;
    QByteArray oldConfig_;
    QByteArray path_;
};

// A folder named by bytes (which need be no text), in a temporary folder of
// its own; removed with all it holds when it goes.
class ByteFolder {
public:
    explicit ByteFolder(const QByteArray& name) : path_(QFile::encodeName(dir_.path()) + '/' + name)
    {
        made_ = ::mkdir(path_.constData(), 0755) == 0;
    }
    ~ByteFolder() { ByteHome::removeContents(QFile::encodeName(dir_.path())); }
    ByteFolder(const ByteFolder&) = delete;
    ByteFolder& operator=(const ByteFolder&) = delete;

    bool made() const { return made_; }
    const QByteArray& path() const { return path_; }

private:
    QTemporaryDir dir_;
    QByteArray path_;
    bool made_ = false;
};
