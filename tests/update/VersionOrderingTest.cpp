/*
 * Checks how MacPADVersionCheckSocket orders version strings. splitVersion cuts a version into
 * runs of digits, single periods and runs of any other bytes, and getCharType gives each part one
 * of three types. compareVersion decides whether an offered version is newer than the running one.
 * The cases pin the order between part types, numbers compared by value at any length, prefixes
 * ranking before their continuations, and a time limit on inputs about a mebibyte long.
 */
#include "update/MacPADVersionCheckSocket.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "support/TimeBound.h"

namespace {

// Puts the offered version first, the order compareVersion takes, so each case reads as whether
// the offered version is newer than the running one.
bool newer(const QByteArray& offered, const QByteArray& running)
{
    return MacPADVersionCheckSocket::compareVersion(offered, running);
}

QList<QByteArray> split(const QByteArray& version)
{
    // The list starts with a stray entry, so the checks below also prove that splitVersion
    // replaces what the list held instead of appending to it.
    QList<QByteArray> parts{"left over"};
    MacPADVersionCheckSocket::splitVersion(version, parts);
    return parts;
}

} // namespace

TEST(VersionOrdering, DecidesEveryListedPair)
{
    struct Case {
        const char* running;
        const char* offered;
        bool newer;
    };
    // A number outranks a period, which outranks a string part, so 1.0.1 is newer than 1.0b1 and
    // beta3 is older than 1.2. A longer version is newer when it goes on with a period or number
    // but older when it goes on with a string, so 1.0 beats 1.0b yet loses to 1.0.0. Leading zeros
    // do not count, so 1.5 equals 1.05. An empty version compares as one empty string part, so any
    // version starting with a number beats it.
    const Case cases[] = {
        {"1.0", "1.0.1", true},     {"1.0.1", "1.0", false},   {"1.9", "1.10", true},
        {"1.10", "1.9", false},     {"2.0", "10.0", true},     {"1.0b1", "1.0", true},
        {"1.0", "1.0b1", false},    {"1.0b2", "1.0b10", true}, {"1.0b10", "1.0b2", false},
        {"1.0b", "1.0b10", true},   {"1.0b", "1.0b12", true},  {"1.0b10", "1.0b", false},
        {"1.0", "1.0", false},      {"1.0", "1.0.0", true},    {"1.0.0", "1.0", false},
        {"26.0.0", "26", false},    {"26.0.0", "26.0.1", true}, {"26.0.0", "27", true},
        {"1.5", "1.05", false},     {"1.05", "1.5", false},    {"1.00", "1.0", false},
        {"1.0", "1.00", false},     {"1.0.1", "1.0b1", false}, {"1.0b1", "1.0.1", true},
        {"1.0a", "1.0b", true},     {"1.0b5", "1.0rc1", true}, {"1.0rc1", "1.0b5", false},
        {"1.0", "1.0b", false},     {"1.0b", "1.0", true},     {"1.1", "1.0.9", false},
        {"1.2", "beta3", false},    {"1.0", "1..0", false},    {".5", "1.5", true},
        {"26.0.0", "", false},      {"", "1.0", true},         {"", "", false},
        // A part comes before its own continuations; blanks belong to string parts.
        {"1.0b", "1.0beta", true},  {"1.0beta", "1.0rc", true}, {"1.0 beta", "1.0 beta", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(newer(c.offered, c.running), c.newer) << "running " << c.running << ", offered " << c.offered;
}

TEST(VersionOrdering, NumbersCompareByValueHoweverLong)
{
    // twenty is 20 nines and forty is 39 ones followed by a 2; both run past any 64-bit integer.
    const QByteArray twenty(20, '9');
    const QByteArray forty = QByteArray(39, '1') + '2';
    struct Case {
        QByteArray running;
        QByteArray offered;
        bool newer;
    };
    // In the first pair, 1 followed by twenty zeros has 21 significant digits against the 20
    // nines, so it is newer. Thirty leading zeros before a 5 still equal 5. The last two pairs sit
    // just across the signed and unsigned 64-bit limits.
    const Case cases[] = {
        // Past what a 64-bit integer holds: the longer run of significant digits is larger.
        {"1." + twenty, "1.1" + QByteArray(20, '0'), true},
        {"1.1" + QByteArray(20, '0'), "1." + twenty, false},
        {QByteArray(39, '1') + '1', forty, true},
        {forty, QByteArray(39, '1') + '1', false},
        {forty, forty, false},
        // Leading zeros do not count, however many.
        {"1.5", "1." + QByteArray(30, '0') + "5", false},
        {"1." + QByteArray(30, '0') + "5", "1.5", false},
        {"1." + QByteArray(30, '0') + "5", "1.6", true},
        {"0", QByteArray(25, '0'), false},
        {"9223372036854775807", "9223372036854775808", true},
        {"18446744073709551616", "18446744073709551615", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(newer(c.offered, c.running), c.newer) << "running " << c.running.constData() << ", offered "
                                                        << c.offered.constData();
}

TEST(VersionOrdering, SplitsIntoRunsAndSinglePeriods)
{
    using Parts = QList<QByteArray>;
    // Digit runs and letter runs each stay whole, while every period is a part of its own, even
    // two in a row as in 1..0.
    EXPECT_EQ(split("1.10b2"), (Parts{"1", ".", "10", "b", "2"}));
    EXPECT_EQ(split("1..0"), (Parts{"1", ".", ".", "0"}));
    EXPECT_EQ(split("26.0.0"), (Parts{"26", ".", "0", ".", "0"}));
    // Blanks and dashes join the letters beside them into one part, and leading zeros stay in
    // their digit run as written.
    EXPECT_EQ(split("1.0 beta-2"), (Parts{"1", ".", "0", " beta-", "2"}));
    EXPECT_EQ(split(".5"), (Parts{".", "5"}));
    EXPECT_EQ(split("0007"), (Parts{"0007"}));
    // An empty version still yields one empty part, which getCharType types as a string.
    EXPECT_EQ(split(""), (Parts{""}));

    // Joining the parts with no separator must give back the input, non-ASCII bytes included, so
    // splitting drops nothing.
    for (const QByteArray version : {"1.10b2", "..", "a.b..c 1", "2\xC3\xA9.1"})
        EXPECT_EQ(split(version).join(), version) << "the parts give back the text";
}

TEST(VersionOrdering, TypesOfCharactersAndParts)
{
    struct Case {
        const char* text;
        int type;
    };
    // Type 1 is a run made only of digits, however long or zero-padded; type 3 is a single period;
    // type 2 is everything else, including the empty text, two periods, and mixed digits and
    // letters.
    const Case cases[] = {
        {"0", 1}, {"9", 1}, {"000", 1}, {"007", 1}, {"12345678901234567890", 1},
        {".", 3},
        {"a", 2}, {" ", 2}, {"-", 2}, {"+", 2}, {"_", 2}, {"", 2}, {"..", 2}, {"1a", 2}, {"\xC3\xA9", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MacPADVersionCheckSocket::getCharType(c.text), c.type) << '"' << c.text << '"';
}

TEST(VersionOrdering, HugeVersionsAreComparedAtOnce)
{
    // Each comparison must finish within the limit boundMs gives for 250 ms.
    constexpr qint64 withinMs = boundMs(250);
    // As long as a version description file may be; the longest ones run
    // to their very end before they differ.
    const qsizetype most = 1024 * 1024;
    // numbers is 349525 copies of "27 " (1048575 bytes) and periods is 524287 copies of "1."
    // (1048574 bytes), each just under one mebibyte.
    const QByteArray numbers = QByteArray("27 ").repeated(most / 3);
    const QByteArray periods = QByteArray("1.").repeated(most / 2 - 1);
    const QByteArray digits(most - 1, '7');
    struct Case {
        const char* name;
        QByteArray running;
        QByteArray offered;
        bool newer;
    };
    // Most pairs differ only in their last bytes, so the comparison has to cover the whole text;
    // work that grows faster than the length would still return the right answer but break the
    // time limit. The zero-padded 9 shows that leading zeros are skipped at this size, so 9 is
    // older than 10.
    const Case cases[] = {
        {"one number repeated against a short one", "26.0.0", numbers, true},
        {"a short one against one number repeated", numbers, "26.0.0", false},
        {"numbers and blanks differing at the end", numbers + "1", numbers + "2", true},
        {"numbers and blanks, the same", numbers, numbers, false},
        {"numbers and periods differing at the end", periods + "1", periods + "2", true},
        {"numbers and periods, one longer", periods + "1", periods + "1.", true},
        {"one number of a million digits", digits + "1", digits + "0", false},
        {"one number behind a million zeros", QByteArray(most - 1, '0') + "9", "10", true},
        {"letters differing at the end", QByteArray(most - 1, 'b') + "a", QByteArray(most - 1, 'b') + "c", true},
    };
    for (const Case& c : cases) {
        QElapsedTimer clock;
        clock.start();
        // The clock covers only the comparison, not building the inputs above.
        EXPECT_EQ(newer(c.offered, c.running), c.newer) << c.name;
        EXPECT_LT(clock.elapsed(), withinMs) << c.name;
    }
}
