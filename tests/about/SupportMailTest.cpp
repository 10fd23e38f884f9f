/*
 * Tests the support mails of ModuleErrorAndFeature. The mailto link handed to the URL opener
 * double must decode, under a strict URL parser, to exactly the expected address, subject and
 * body. The hardware report appended to problem reports must be rebuilt from the screens double
 * and the fake profiler's output. The fixture plants characters in the application name and build
 * string that would split or cut a field short if they were left unencoded.
 */
#include "FakeProfiler.h"

#include "about/ModuleErrorAndFeature.h"
#include "core/App.h"
#include "support/Doubles.h"
#include "support/QtPrinting.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace MEF = ModuleErrorAndFeature;

namespace {

// The separator line that frames the profiler section in every expected report.
const QString kStars = QStringLiteral("******************************************************");

struct Mail {
    QString address;
    QString subject;
    QString body;
};

// Reads a mailto: link back with a real URL parser; fails the test when the
// link does not hold exactly the two fields.
Mail decode(const QString& link)
{
    // StrictMode makes a bad percent escape or a stray character fail isValid instead of being
    // silently repaired.
    const QUrl url(link, QUrl::StrictMode);
    EXPECT_TRUE(url.isValid()) << url.errorString().toStdString();
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    const QUrlQuery query(url);
    // The item count catches an unescaped & inside a value, which would show up as a third query
    // item.
    const auto items = query.queryItems(QUrl::FullyDecoded);
    EXPECT_EQ(items.size(), 2) << link.toStdString();
    return {url.path(QUrl::FullyDecoded), query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
            query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded)};
}

// Mail bodies must carry CR LF line ends, while the expected texts are written with LF and
// converted here.
QString crlf(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

class SupportMail : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Characters that would start another field or cut a value short.
        App::instance().setExecutableFile(platform::FolderItem(QStringLiteral("/opt/B/Contents/MacOS/Fenn&row=?#% 1")));
        // Holds &, =, ?, # and a literal %20, which survive decoding only if the link escapes each
        // of them; for example, & has to arrive as %26 and the literal %20 as %2520.
        MEF::BuildString = QStringLiteral("Version: 26.0.0 & more=1?#%20");
        MEF::PlatformString = QStringLiteral("Platform: macOS\u00AE 14.2.1");
    }

    doubles::UrlOpener opener;
    const QString name = QStringLiteral("Fenn&row=?#% 1");
};

TEST_F(SupportMail, FeatureRequestReachesTheMailProgramExactly)
{
    MEF::SendFeatureRequest();

    ASSERT_EQ(opener.opened.size(), 1);
    const QString link = opener.opened.first();
    // The raw prefix shows the exact escapes for the name: & as %26, = as %3D, ? as %3F, # as %23,
    // % as %25 and space as %20.
    EXPECT_TRUE(link.startsWith(QStringLiteral("mailto:fsc@tamrix.example?subject=Feature%20Request:%20Fenn%26row%3D%3F%23%25%201%20")))
        << link.toStdString();
    const Mail mail = decode(link);
    EXPECT_EQ(mail.address, QStringLiteral("fsc@tamrix.example"));
    EXPECT_EQ(mail.subject, QStringLiteral("Feature Request: ") + name + QStringLiteral(" Version: 26.0.0 & more=1?#%20"));
    EXPECT_EQ(mail.body, crlf(QStringLiteral("Hello @Tamrix,\n\nI use your application:\n\n") + name
                              + QStringLiteral("\nVersion: 26.0.0 & more=1?#%20\nPlatform: macOS\u00AE 14.2.1\n\n"
                                               "I would like to have this new feature in ")
                              + name + QStringLiteral("\n\n")));
}

TEST_F(SupportMail, EncodesAsRfc6068Asks)
{
    MEF::SendFeatureRequest();
    ASSERT_EQ(opener.opened.size(), 1);
    const QString link = opener.opened.first();
    // Everything after the first ?, that is, the subject and body fields joined by their
    // separator.
    const QString fields = link.mid(link.indexOf(QLatin1Char('?')) + 1);

    EXPECT_TRUE(link.contains(QStringLiteral("macOS%C2%AE%2014.2.1"))) << "registered sign as UTF-8 octets";
    EXPECT_FALSE(fields.contains(QLatin1Char(' ')));
    EXPECT_FALSE(fields.contains(QLatin1Char('#')));
    // One & between the two fields and two = before their values means none of the planted & or =
    // stands unescaped.
    EXPECT_EQ(fields.count(QLatin1Char('&')), 1);
    EXPECT_EQ(fields.count(QLatin1Char('=')), 2);
    // Every %0A must belong to a %0D%0A pair, so equal counts show there is no lone line feed.
    EXPECT_EQ(fields.count(QStringLiteral("%0A")), fields.count(QStringLiteral("%0D%0A"))) << "every line end a CR LF pair";
    // Section 0 is the subject part before &body=, which must hold no %0D or %0A.
    EXPECT_FALSE(fields.section(QStringLiteral("&body="), 0, 0).contains(QStringLiteral("%0")))
        << "the subject holds no line end";
    // The delimiters a field value may hold stand as they are.
    EXPECT_TRUE(fields.contains(QStringLiteral("Hello%20@Tamrix,%0D%0A")));
}

TEST_F(SupportMail, ProblemReportEndsWithAFreshHardwareReport)
{
    // Screens with width, height and bit depth; the report numbers them from 1.
    doubles::Screens screens({{2560, 1440, 30}, {1920, 1080, 24}});
    FakeProfiler profiler(hardwareOverview("      Processor Name: Intel Core i9\n"));

    MEF::SendSupportRequest();

    // The expected report leaves out the serial number and UUID lines and ends the profiler
    // section with two empty lines before the closing stars.
    const QString report = QStringLiteral("My Hardware details:\n\nScreen count: 2\n"
                                          "Screen 1 resolution: 2560x1440 \u2022 30 Bit\n"
                                          "Screen 2 resolution: 1920x1080 \u2022 24 Bit\n")
        + kStars
        + QStringLiteral("\nHardware:\n\n    Hardware Overview:\n\n      Model Name: Test Machine\n"
                         "      Processor Name: Intel Core i9\n      Processor Speed: 2,3 GHz\n"
                         "      Number of Processors: 1\n      Total Number of Cores: 4\n      Memory: 16 GB\n\n\n")
        + kStars + QLatin1Char('\n');
    EXPECT_EQ(MEF::ReportString, report);

    ASSERT_EQ(opener.opened.size(), 1);
    const QString link = opener.opened.first();
    EXPECT_TRUE(link.contains(QStringLiteral("%20%E2%80%A2%20"))) << "bullets as UTF-8 octets";
    const Mail mail = decode(link);
    EXPECT_EQ(mail.subject, QStringLiteral("Error Report: ") + name + QStringLiteral(" Version: 26.0.0 & more=1?#%20"));
    EXPECT_EQ(mail.body, crlf(QStringLiteral("Hello @Tamrix,\n\nI use your application:\n\n") + name
                              + QStringLiteral("\nVersion: 26.0.0 & more=1?#%20\nPlatform: macOS\u00AE 14.2.1\n\n"
                                               "I have this problem with ")
                              + name + QStringLiteral("\n\n<Describe your problem here>\n\n\n") + report));
    // The profiler printed the serial number and hardware UUID, yet neither may reach the mail.
    EXPECT_FALSE(mail.body.contains(QStringLiteral("C02XK1ABCDEF")));
    EXPECT_FALSE(mail.body.contains(QStringLiteral("01234567-89AB")));
}

TEST_F(SupportMail, MailsQuoteTheBuildFormBuiltLast)
{
    MEF::MakeBuildString(1);
    MEF::SendFeatureRequest();
    MEF::MakeBuildString(0);
    MEF::SendFeatureRequest();

    ASSERT_EQ(opener.opened.size(), 2);
    const Mail longForm = decode(opener.opened.at(0));
    EXPECT_TRUE(longForm.subject.endsWith(MEF::ToolchainRelease()));
    EXPECT_TRUE(longForm.body.contains(QStringLiteral(" Builddate: ")));
    const Mail shortForm = decode(opener.opened.at(1));
    EXPECT_TRUE(shortForm.subject.endsWith(QStringLiteral(" Version: 26.0.0  64 Bit")));
}

TEST(HardwareReport, EveryLineReachesTheMailWhateverItsBytes)
{
    // With no screens, the screen part of the report is only the count line.
    doubles::Screens screens(QList<platform::ScreenInfo>{});
    // LC_ALL is C.UTF-8 for the profiler runs started during the loop.
    const Utf8Locale locale;
    const QByteArray processor = "      Processor Name: Intel Core i9\n";
    // U+FFFD, which each invalid byte in the profiler output is expected to become.
    const QString replaced(QChar(0xFFFD));
    struct Case {
        const char* name;
        QByteArray output;
        QString modelName; // as the report shows it
    };
    const Case cases[] = {
        // Bytes that are no UTF-8 each read as a replacement character.
        {"a model name in Latin-1", hardwareOverview(processor, "Soci\351t\351 G\351n\351rale PC"),
         QStringLiteral("Soci%1t%1 G%1n%1rale PC").arg(replaced)},
        {"a lone continuation byte", hardwareOverview(processor, "PC \x80 2"), QStringLiteral("PC %1 2").arg(replaced)},
        {"UTF-8", hardwareOverview(processor, "Soci\xC3\xA9t\xC3\xA9 PC"), QStringLiteral("Soci\u00E9t\u00E9 PC")},
        // The two lines that must stay out, with such bytes of their own.
        {"odd bytes in the serial number and the UUID",
         hardwareOverview(processor, "Soci\351t\351 PC")
             .replace("Number (system): C02", "Number (system): \351C02")
             .replace("UUID: 0123", "UUID: \3510123"),
         QStringLiteral("Soci%1t%1 PC").arg(replaced)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh profiler and opener, so the ran mark and opened links of one case
        // stay out of the next.
        FakeProfiler profiler(c.output);
        doubles::UrlOpener opener;

        MEF::SendSupportRequest();

        const QString report = QStringLiteral("My Hardware details:\n\nScreen count: 0\n") + kStars
            + QStringLiteral("\nHardware:\n\n    Hardware Overview:\n\n      Model Name: ") + c.modelName
            + QStringLiteral("\n      Processor Name: Intel Core i9\n      Processor Speed: 2,3 GHz\n"
                             "      Number of Processors: 1\n      Total Number of Cores: 4\n      Memory: 16 GB\n\n\n")
            + kStars + QLatin1Char('\n');
        EXPECT_EQ(MEF::ReportString, report);
        ASSERT_EQ(opener.opened.size(), 1);
        const Mail mail = decode(opener.opened.first());
        // The body must end with the same report, converted to CR LF line ends.
        EXPECT_TRUE(mail.body.endsWith(crlf(report)));
        EXPECT_FALSE(mail.body.contains(QStringLiteral("C02XK1ABCDEF")));
        EXPECT_FALSE(mail.body.contains(QStringLiteral("0123-456789ABCDEF")));
    }
}

TEST(HardwareReport, NoScreensAndNoOutput)
{
    doubles::Screens screens(QList<platform::ScreenInfo>{});
    // Empty output gives an empty profiler section: the two star lines with one empty line between
    // them.
    FakeProfiler profiler("");

    MEF::GetHWDetails();

    EXPECT_EQ(MEF::ReportString,
              QStringLiteral("My Hardware details:\n\nScreen count: 0\n") + kStars + QStringLiteral("\n\n") + kStars + QLatin1Char('\n'));
}

TEST(HardwareReport, IsBuiltAnewEachTime)
{
    doubles::Screens screens({{1920, 1080, 24}, {1280, 1024, 24}});
    // Output made of just the header line; the second call comes after the second screen is
    // removed and must replace the whole report, not append to it.
    FakeProfiler profiler("Hardware:\n");

    MEF::GetHWDetails();
    screens.screens.removeLast();
    MEF::GetHWDetails();

    EXPECT_EQ(MEF::ReportString, QStringLiteral("My Hardware details:\n\nScreen count: 1\n"
                                                "Screen 1 resolution: 1920x1080 \u2022 24 Bit\n")
                                     + kStars + QStringLiteral("\nHardware:\n\n") + kStars + QLatin1Char('\n'));
}

} // namespace
