/*
 * Checks that shownPart cuts a text longer than its limit at a character boundary and adds an
 * ellipsis, and that Label shows only that cut form while TextArea keeps the whole text.
 */
#include "platform/Controls.h"

#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

using platform::shownPart;

TEST(ShownPart, CutsLongTextsBetweenCharactersAndMarksTheCut)
{
    // The horizontal ellipsis, added after a text only when something was cut.
    const QString ellipsis(QChar(0x2026));
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    const QString accented = QStringLiteral("e\u0301");          // a letter and its accent
    struct Case {
        const char* name;
        QString text;
        qsizetype most;
        QString shown;
    };
    // The limit counts UTF-16 units, and the cut goes back to the last whole character. For
    // example, "abc" plus the face is 5 units, so the face is dropped whole and "abc" is kept.
    // "ab" plus the face is exactly 4, so it stays. A letter carrying ten accents is 11 units with
    // no boundary inside it, so only the ellipsis is left. Empty and exactly fitting texts get no
    // ellipsis.
    const Case cases[] = {
        {"shorter", QStringLiteral("abc"), 4, QStringLiteral("abc")},
        {"just fits", QStringLiteral("abcd"), 4, QStringLiteral("abcd")},
        {"one too many", QStringLiteral("abcde"), 4, QStringLiteral("abcd") + ellipsis},
        {"empty", QString(), 4, QString()},
        {"a pair of surrogates across the cut", QStringLiteral("abc") + face + "x", 4, QStringLiteral("abc") + ellipsis},
        {"a pair of surrogates before the cut", QStringLiteral("ab") + face + "xy", 4, QStringLiteral("ab") + face + ellipsis},
        {"an accent across the cut", QStringLiteral("abc") + accented + "x", 4, QStringLiteral("abc") + ellipsis},
        {"an accent before the cut", QStringLiteral("ab") + accented + "xy", 4, QStringLiteral("ab") + accented + ellipsis},
        {"one character longer than the room", QStringLiteral("a") + QString(10, QChar(0x0301)), 4, ellipsis},
        {"line ends count as characters", QStringLiteral("a\r\nb\nc"), 4, QStringLiteral("a\r\nb") + ellipsis},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shownPart(c.text, c.most), c.shown) << c.name;
}

TEST(ShownPart, LabelsLayOutNoMoreThanTheyShowTextAreasHoldTheWhole)
{
    QWidget window;
    platform::Label label(&window);
    platform::TextArea area(&window);
    struct Case {
        const char* name;
        std::function<void(const QString&)> set;
        std::function<QString()> shown;
        qsizetype most;
        bool cut;
    };
    const Case cases[] = {
        {"label", [&](const QString& t) { label.setText(t); }, [&] { return label.Text(); },
         platform::Label::MostShownCharacters, true},
        {"text area", [&](const QString& t) { area.setText(t); }, [&] { return area.Text(); },
         platform::Label::MostShownCharacters, false},
    };
    // Each widget gets a text of exactly the limit, which must come back whole, and then one unit
    // more. The label cuts that text, while the text area, tried at the same length, does not.
    for (const Case& c : cases) {
        const QString fits(c.most, QLatin1Char('x'));
        c.set(fits);
        EXPECT_EQ(c.shown(), fits) << c.name;
        c.set(fits + QLatin1Char('y'));
        EXPECT_EQ(c.shown(), c.cut ? fits + QChar(0x2026) : fits + QLatin1Char('y')) << c.name;
    }
}
