#include "update/MacPADVersionCheckSocket.h"

#include <QByteArrayView>

#include <string_view>
#include <utility>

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

// Dictionary order by code point: on UTF-8 that is the order of the bytes,
// so letters come alphabetically and a text before its own continuations.
int compareStrings(QByteArrayView a, QByteArrayView b)
{
    const int order = std::string_view(a.data(), size_t(a.size())).compare(std::string_view(b.data(), size_t(b.size())));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int charType(char c)
{
    if (c == '.')
        return PeriodType;
    return c >= '0' && c <= '9' ? NumberType : StringType;
}

// The parts of a version one after the other, read in place: runs of digits,
// runs of other characters, single periods. The empty version is one empty
// string part. Versions come from the network and may be as long as a whole
// file; reading them part by part keeps a comparison linear and copies
// nothing.
class VersionParts {
public:
    explicit VersionParts(QByteArrayView version) : version_(version) {}

    // The next part and its kind; false past the last.
    bool next(QByteArrayView& part, int& type)
    {
        if (version_.isEmpty()) {
            if (std::exchange(emptyGiven_, true))
                return false;
            part = {};
            type = StringType;
            return true;
        }
        if (at_ >= version_.size())
            return false;
        const qsizetype from = at_;
        type = charType(version_.at(at_++));
        if (type != PeriodType) {
            while (at_ < version_.size() && charType(version_.at(at_)) == type)
                ++at_;
        }
        part = version_.sliced(from, at_ - from);
        return true;
    }

private:
    QByteArrayView version_;
    qsizetype at_ = 0;
    bool emptyGiven_ = false;
};

// Compares two runs of digits by value, however long they are: -1, 0 or 1.
int compareNumbers(QByteArrayView a, QByteArrayView b)
{
    const auto significant = [](QByteArrayView digits) {
        qsizetype first = 0;
        while (first < digits.size() && digits.at(first) == '0')
            ++first;
        return digits.sliced(first);
    };
    const QByteArrayView x = significant(a);
    const QByteArrayView y = significant(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return compareStrings(x, y);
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
    VersionParts runningParts(running);
    VersionParts offeredParts(offered);
    QByteArrayView r, o;
    int runningType = 0, offeredType = 0;
    for (;;) {
        const bool moreRunning = runningParts.next(r, runningType);
        const bool moreOffered = offeredParts.next(o, offeredType);
        // Equal up to the end of the shorter one: a string part more marks
        // a pre-release, which comes first; any other part more, a later one.
        if (!moreRunning && !moreOffered)
            return false;
        if (!moreRunning)
            return offeredType != StringType;
        if (!moreOffered)
            return runningType == StringType;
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
}

void MacPADVersionCheckSocket::splitVersion(const QByteArray& version, QList<QByteArray>& parts)
{
    parts.clear();
    VersionParts each(version);
    QByteArrayView part;
    int type = 0;
    while (each.next(part, type))
        parts.append(part.toByteArray());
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
