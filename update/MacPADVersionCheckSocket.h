#pragma once

#include "platform/HTTPSocket.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// The update check: fetches the version description file, cuts the offered
// version, the release notes and the addresses out of it by plain text
// search, and reports one result code through Finished:
//   0 no newer version, 1 an argument missing, 2 no response,
//   3 not a version description file, 4 no usable productVersion,
//   5 a newer version is offered.
// Values cut from the file are its bytes; their encoding is the reader's
// business (the release notes are UTF-8).
class MacPADVersionCheckSocket : public platform::HTTPSocket {
public:
    // Receives the raising socket and the result code, synchronously.
    using FinishedHandler = std::function<void(MacPADVersionCheckSocket& sender, qint64 code)>;

    void Event_Error(qint64 code) override;
    void Event_PageReceived(const QString& url, qint64 httpStatus, const platform::HTTPHeaders& headers,
                            const QByteArray& content) override;

    // Starts a check of `url` against the running version `currentVersion`.
    void CheckVersion(const QString& url, const QString& currentVersion);
    // Ends a check: keeps the message, closes the connection, raises Finished.
    void returnError(qint64 code, const QString& message);

    // Whether `offered` is newer than `running`; both in lower case.
    static bool compareVersion(const QByteArray& offered, const QByteArray& running);

    QString ErrorMessage() const { return pErrorMessage; }
    QByteArray ReleaseNotes() const { return pReleaseNotes; }
    QByteArray NewVersion() const { return pNewVersion; }

    // Fills `parts` with the runs of digits, of other characters, and the
    // single periods of `version`.
    static void splitVersion(const QByteArray& version, QList<QByteArray>& parts);
    static QByteArray translateEntities(const QByteArray& text);
    // 1 number, 2 string, 3 period: of one character or of one part.
    static int getCharType(const QByteArray& text);

    QByteArray ProductPageURL() const { return pProductPageURL; }
    QByteArray DownloadURL() const { return pDownloadURL; }
    QByteArray ReleaseNotesEN() const { return pReleaseNotesEN; }

    // The receiver of Finished; none by default.
    FinishedHandler Finished;

    QByteArray pNewVersion;
    QByteArray pCurrentVersion;
    QByteArray pReleaseNotes;
    QString pErrorMessage;
    QByteArray pProductPageURL;
    QByteArray pDownloadURL;
    QByteArray pReleaseNotesEN;
    bool NewVersionAvailable = false;
};
