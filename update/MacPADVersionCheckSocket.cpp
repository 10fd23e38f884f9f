#include "update/MacPADVersionCheckSocket.h"

#include <algorithm>

namespace {

constexpr int NumberType = 1;
constexpr int StringType = 2;
constexpr int PeriodType = 3;

// Where `marker` first begins at byte position `from` or later, counting from
// 1; 0 when it does not occur there.
qsizetype search(const QByteArray& text, const char* marker, qsizetype from = 1)
{
    return text.indexOf(marker, from - 1) + 1;
}

// The `length` bytes of `text` from position `from`, counting from 1.
QByteArray cut(const QByteArray& text, qsizetype from, qsizetype length)
{
    return text.mid(from - 1, length);
}

// Compares two runs of digits by value, however long they are: -1, 0 or 1.
int compareNumbers(const QByteArray& a, const QByteArray& b)
{
    const auto significant = [](const QByteArray& digits) {
        qsizetype first = 0;
        while (first < digits.size() && digits.at(first) == '0')
            ++first;
        return digits.mid(first);
    };
    const QByteArray x = significant(a);
    const QByteArray y = significant(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

// Dictionary order by code point: on UTF-8 that is the order of the bytes,
// so letters come alphabetically and a text before its own continuations.
int compareStrings(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b);
}

// Kinds that differ at one position rank string below period below number.
int rank(int type)
{
    switch (type) {
    case NumberType:
        return 2;
    case PeriodType:
        return 1;
    default:
        return 0;
    }
}

} // namespace

void MacPADVersionCheckSocket::Event_Error(qint64 code)
{
    // A request that was closed or replaced has no result of its own.
    if (code == Closed)
        return;
    returnError(2, QStringLiteral("Socket error ") + QString::number(code));
}

void MacPADVersionCheckSocket::Event_PageReceived(const QString&, qint64 httpStatus, const platform::HTTPHeaders&,
                                                  const QByteArray& content)
{
    if (httpStatus == 404) {
        returnError(3, QStringLiteral("404 error returned from server"));
        return;
    }
    const qsizetype start = search(content, "<?xml");
    if (start == 0) {
        returnError(3, QStringLiteral("File was not valid XML"));
        return;
    }
    const QByteArray document = content.mid(start - 1);

    const qsizetype k = search(document, ">productVersion<");
    if (k == 0) {
        returnError(4, QStringLiteral("productVersion tag was not found"));
        return;
    }
    const qsizetype s = search(document, "<string>", k);
    if (s == 0) {
        returnError(4, QStringLiteral("string key after productVersion tag was not found"));
        return;
    }
    const qsizetype v = s + 8;
    const qsizetype e = search(document, "<", v);
    if (e == 0) {
        returnError(4, QStringLiteral("The closing tag for the version string was not found"));
        return;
    }
    pNewVersion = translateEntities(cut(document, v, e - v)).toLower();

    const auto optional = [&document](const char* key, bool insideArray) -> QByteArray {
        const QByteArray marker = QByteArray(">") + key + "<";
        const qsizetype k = search(document, marker.constData());
        const qsizetype s = k == 0 ? 0 : search(document, "<string>", k);
        const qsizetype v = s + 8;
        const qsizetype e = s == 0 ? 0 : search(document, "<", v);
        if (k == 0 || s == 0 || e == 0)
            return {};
        if (insideArray && search(document, "</array>", k) <= v)
            return {};
        return translateEntities(cut(document, v, e - v));
    };
    pReleaseNotes = optional("productReleaseNotesDE", false);
    pReleaseNotesEN = optional("productReleaseNotesEN", false);
    pProductPageURL = optional("productPageURL", false);
    pDownloadURL = optional("productDownloadURL", true);

    if (compareVersion(pNewVersion, pCurrentVersion)) {
        NewVersionAvailable = true;
        returnError(5, QStringLiteral("New version found"));
    } else {
        NewVersionAvailable = false;
        returnError(0, QStringLiteral("No new version"));
    }
}

void MacPADVersionCheckSocket::CheckVersion(const QString& url, const QString& currentVersion)
{
    // Lower-casing touches ASCII letters only, so the bytes stay valid UTF-8.
    pCurrentVersion = currentVersion.toUtf8().toLower();
    pNewVersion.clear();
    pReleaseNotes.clear();
    pReleaseNotesEN.clear();
    pErrorMessage.clear();

    if (url.isEmpty()) {
        returnError(1, QStringLiteral("URL was not given"));
        return;
    }
    if (currentVersion.isEmpty()) {
        returnError(1, QStringLiteral("Current version was not given"));
        return;
    }
    Get(url);
}

void MacPADVersionCheckSocket::returnError(qint64 code, const QString& message)
{
    pErrorMessage = message;
    Close();
    if (Finished)
        Finished(*this, code);
}

bool MacPADVersionCheckSocket::compareVersion(const QByteArray& offered, const QByteArray& running)
{
    QList<QByteArray> runningParts;
    QList<QByteArray> offeredParts;
    splitVersion(running, runningParts);
    splitVersion(offered, offeredParts);

    const qsizetype common = std::min(runningParts.size(), offeredParts.size());
    for (qsizetype i = 0; i < common; ++i) {
        const QByteArray& r = runningParts.at(i);
        const QByteArray& o = offeredParts.at(i);
        const int runningType = getCharType(r);
        const int offeredType = getCharType(o);
        if (runningType != offeredType)
            return rank(offeredType) > rank(runningType);
        int order = 0;
        if (runningType == NumberType)
            order = compareNumbers(o, r);
        else if (runningType == StringType)
            order = compareStrings(o, r);
        if (order != 0)
            return order > 0;
    }

    if (runningParts.size() == offeredParts.size())
        return false;
    const bool offeredLonger = offeredParts.size() > runningParts.size();
    const QByteArray& extra = offeredLonger ? offeredParts.at(common) : runningParts.at(common);
    if (getCharType(extra) == StringType)
        return !offeredLonger;
    return offeredLonger;
}

void MacPADVersionCheckSocket::splitVersion(const QByteArray& version, QList<QByteArray>& parts)
{
    parts.clear();
    if (version.isEmpty()) {
        parts.append(QByteArray());
        return;
    }
    QByteArray run(1, version.at(0));
    int type = getCharType(run);
    for (qsizetype i = 1; i < version.size(); ++i) {
        const char c = version.at(i);
        const int charType = getCharType(QByteArray(1, c));
        if (charType == type && type != PeriodType) {
            run.append(c);
        } else {
            parts.append(run);
            run = QByteArray(1, c);
        }
        type = charType;
    }
    parts.append(run);
}

QByteArray MacPADVersionCheckSocket::translateEntities(const QByteArray& text)
{
    QByteArray result = text;
    result.replace("&lt;", "<");
    result.replace("&gt;", ">");
    result.replace("&amp;", "&");
    return result;
}

int MacPADVersionCheckSocket::getCharType(const QByteArray& text)
{
    if (text == ".")
        return PeriodType;
    if (text.isEmpty())
        return StringType;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return StringType;
    }
    return NumberType;
}
