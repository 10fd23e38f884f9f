/*
 * Tests how ModuleErrorAndFeature builds its shared BuildString, PlatformString and CPUString.
 * setVersion rewrites the application's version data before MakeBuildString, whose argument picks
 * the short form for 0 and the long form for any other value, -1 included. MakePlatformString
 * fills both PlatformString and CPUString; a doubles::SystemFacts object, while alive, sets the
 * system name, version numbers, architecture and brand it reads, and FakeProfiler or NoProfiler
 * decide what the hardware query returns. Off ARM the processor name is taken from that query's
 * output, on ARM from the brand. The PrintTo overloads give gtest readable names for the
 * parameters when a case fails.
 */
#include "FakeProfiler.h"

#include "about/ModuleErrorAndFeature.h"
#include "core/App.h"
#include "support/Doubles.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>

namespace MEF = ModuleErrorAndFeature;

namespace {

void setVersion(int major, int minor, int bug, int stage)
{
    // Reads the current data and changes only the four version fields, so everything else in it is
    // kept.
    platform::VersionData data = App::instance().versionData();
    data.majorVersion = major;
    data.minorVersion = minor;
    data.bugVersion = bug;
    data.stageCode = stage;
    App::instance().setVersionData(data);
}

struct StageCase {
    int stage;
    const char* expected;
};
void PrintTo(const StageCase& c, std::ostream* os)
{
    *os << "stage " << c.stage;
}

class ShortBuildForm : public ::testing::TestWithParam<StageCase> {};

TEST_P(ShortBuildForm, NamesAlphaAndBetaOnly)
{
    // Stage codes 1 and 2 give ALPHA and BETA; every other code shown (0, 3, -1, 7) leaves the
    // stage word empty, which leaves two spaces before "64 Bit".
    setVersion(26, 0, 0, GetParam().stage);
    MEF::MakeBuildString(0);
    EXPECT_EQ(MEF::BuildString, QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(StageCodes, ShortBuildForm,
                         ::testing::Values(StageCase{1, "Version: 26.0.0 ALPHA 64 Bit"}, StageCase{2, "Version: 26.0.0 BETA 64 Bit"},
                                           StageCase{3, "Version: 26.0.0  64 Bit"}, StageCase{0, "Version: 26.0.0  64 Bit"},
                                           StageCase{-1, "Version: 26.0.0  64 Bit"}, StageCase{7, "Version: 26.0.0  64 Bit"}),
                         [](const ::testing::TestParamInfo<StageCase>& info) {
                             // Test names may not contain '-', so a negative stage is written as
                             // "Minus" plus its absolute value: -1 gives "StageMinus1".
                             return "Stage" + std::string(info.param.stage < 0 ? "Minus" : "") + std::to_string(std::abs(info.param.stage));
                         });

TEST(BuildString, ReleaseDataGiveThePlainShortForm)
{
    MEF::MakeBuildString(0);
    EXPECT_EQ(MEF::BuildString, QStringLiteral("Version: 26.0.0  64 Bit"));
}

TEST(BuildString, WritesLongVersionNumbersWholeWithoutGrouping)
{
    // The German locale groups thousands with '.', which would turn 12345 into "12.345"; the
    // expected line shows the numbers are written whole. QLocale::setDefault stays in force for
    // the tests that follow.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    setVersion(12345, 10, 1000, 2);
    MEF::MakeBuildString(0);
    EXPECT_EQ(MEF::BuildString, QStringLiteral("Version: 12345.10.1000 BETA 64 Bit"));
}

class LongBuildForm : public ::testing::TestWithParam<int> {};

TEST_P(LongBuildForm, CarriesBuildDateAndToolchainButNoStage)
{
    // TZ is set to UTC and tzset() makes the C library read it again, so the build time formats
    // the same on any machine.
    qputenv("TZ", "UTC");
    tzset();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    setVersion(26, 0, 0, 1);

    MEF::MakeBuildString(GetParam());

    // Although the stage is 1, the long form carries no stage word: the build date follows the
    // version, then two spaces and the toolchain text.
    EXPECT_EQ(MEF::BuildString, QStringLiteral("Version: 26.0.0 Builddate: 08.06.26 04:38  ") + MEF::ToolchainRelease());
    EXPECT_FALSE(MEF::BuildString.contains(QStringLiteral("ALPHA")));
}

INSTANTIATE_TEST_SUITE_P(NonZeroModes, LongBuildForm, ::testing::Values(1, 2, -1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Mode" + std::string(info.param < 0 ? "Minus" : "") + std::to_string(std::abs(info.param));
                         });

TEST(BuildString, ToolchainReleaseNamesTheQtItWasBuiltWith)
{
    // QT_VERSION_STR is fixed at compile time, so this names the Qt the program was built against,
    // not the one it runs on.
    EXPECT_EQ(MEF::ToolchainRelease(), QStringLiteral("Qt " QT_VERSION_STR));
}

TEST(BuildString, SwitchingBackReplacesTheLongForm)
{
    MEF::MakeBuildString(1);
    MEF::MakeBuildString(0);
    EXPECT_EQ(MEF::BuildString, QStringLiteral("Version: 26.0.0  64 Bit"));
}

TEST(PlatformString, NamesTheSystemWithThreeNumbers)
{
    doubles::SystemFacts system;
    system.major = 14;
    system.minor = 0;
    system.bugFix = 0;
    FakeProfiler profiler(hardwareOverview("      Processor Name: Quad-Core Intel Core i7\n"));

    // With no name set, the default system name is used, and a bug-fix number of 0 is still
    // written as the third number.
    MEF::MakePlatformString();

    EXPECT_EQ(MEF::PlatformString, QStringLiteral("Platform: macOS\u00AE 14.0.0"));

    system.name = QStringLiteral("Debian GNU/Linux");
    system.major = 12;
    system.minor = 11;
    // bugFix is still 0 from above, so 12 and 11 give "12.11.0".
    MEF::MakePlatformString();
    EXPECT_EQ(MEF::PlatformString, QStringLiteral("Platform: Debian GNU/Linux 12.11.0"));
}

TEST(PlatformString, OnThisMachineNamesTheRunningSystemNotMacOS)
{
    FakeProfiler profiler("");
    MEF::MakePlatformString();

    // Any name that starts with a non-space, then three dot-separated numbers at the very end.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Platform: \\S.* \\d+\\.\\d+\\.\\d+$")).match(MEF::PlatformString).hasMatch())
        << MEF::PlatformString.toStdString();
#ifndef Q_OS_MACOS
    EXPECT_FALSE(MEF::PlatformString.contains(QStringLiteral("macOS")));
    QFile osRelease(QStringLiteral("/etc/os-release"));
    if (osRelease.open(QIODevice::ReadOnly)) {
        // MultilineOption lets ^ match at each line start, and the optional quote is skipped, so
        // NAME="X" and NAME=X both capture X.
        const QRegularExpressionMatch name =
            QRegularExpression(QStringLiteral("^NAME=\"?([^\"\\n]+)"), QRegularExpression::MultilineOption).match(QString::fromUtf8(osRelease.readAll()));
        if (name.hasMatch()) {
            EXPECT_TRUE(MEF::PlatformString.startsWith(QStringLiteral("Platform: ") + name.captured(1) + QLatin1Char(' ')));
        }
    }
#endif
}

TEST(CPUString, OnArmTakesTheBrandUnchangedAndRunsNothing)
{
    doubles::SystemFacts system;
    system.arm = true;
    system.brand = QStringLiteral("  Apple M2 Pro ");
    FakeProfiler profiler(hardwareOverview("      Chip: Something else\n"));

    // On ARM the brand is taken as it is, spaces at both ends included, and an empty brand still
    // gives the bare prefix "CPU: ".
    MEF::MakePlatformString();
    EXPECT_EQ(MEF::CPUString, QStringLiteral("CPU:   Apple M2 Pro "));

    system.brand.clear();
    MEF::MakePlatformString();
    EXPECT_EQ(MEF::CPUString, QStringLiteral("CPU: "));
    EXPECT_FALSE(profiler.ran());
}

struct ProfilerCase {
    const char* name;
    QByteArray output;
    QByteArray errorOutput;
    const char* expected;
};
void PrintTo(const ProfilerCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProcessorQuery : public ::testing::TestWithParam<ProfilerCase> {};

TEST_P(ProcessorQuery, TakesTheTextAfterTheFirstMatchingLabel)
{
    doubles::SystemFacts system;
    // This brand must never appear: off ARM the name comes from the profiler output.
    system.brand = QStringLiteral("never used");
    const Utf8Locale locale;
    FakeProfiler profiler(GetParam().output, GetParam().errorOutput);

    MEF::MakePlatformString();

    EXPECT_TRUE(profiler.ran());
    EXPECT_EQ(MEF::CPUString, QString::fromUtf8(GetParam().expected));
}

// The name is the text after the first line labelled Processor Name or Chip, with its ends
// trimmed; no match, empty output or error output alone give an empty string with no prefix, error
// output never enters the name, and bytes that are not UTF-8 are replaced without cutting off the
// rest of the name.
INSTANTIATE_TEST_SUITE_P(
    Outputs, ProcessorQuery,
    ::testing::Values(
        ProfilerCase{"IntelProcessor", hardwareOverview("      Processor Name: Quad-Core Intel Core i7  \n"), {},
                     "CPU: Quad-Core Intel Core i7"},
        ProfilerCase{"AppleChip", hardwareOverview("      Chip: Apple M1\n"), {}, "CPU: Apple M1"},
        // The second line's label stays: only the ends are trimmed.
        ProfilerCase{"TwoMatchingLines", hardwareOverview("      Processor Name: Intel Core i5\n      Chip: Apple M1\n"), {},
                     "CPU: Intel Core i5\n      Chip"},
        ProfilerCase{"NoMatchingLine", hardwareOverview(""), {}, ""},
        ProfilerCase{"NoOutput", "", {}, ""},
        // The tool's complaints hold colons too; they must not become the name.
        ProfilerCase{"ErrorOutputOnly", "", "system_profiler: warning: no data: try again\n", ""},
        ProfilerCase{"ErrorOutputBesideName", hardwareOverview("      Processor Name: Intel Xeon\n"), "note: slow: disk\n",
                     "CPU: Intel Xeon"},
        // Firmware strings in an 8-bit code page are no UTF-8; they must not
        // hide the name, nor bring the filter's complaints into it.
        ProfilerCase{"NoUtf8BeforeTheName",
                     hardwareOverview("      Processor Name: Intel Xeon\n", "Soci\351t\351 G\351n\351rale PC"), {},
                     "CPU: Intel Xeon"},
        ProfilerCase{"NoUtf8InTheName", hardwareOverview("      Processor Name: Intel\256 Xeon\n"), {},
                     "CPU: Intel\xEF\xBF\xBD Xeon"}),
    [](const ::testing::TestParamInfo<ProfilerCase>& info) { return std::string(info.param.name); });

TEST(CPUString, MissingToolLeavesItEmpty)
{
    doubles::SystemFacts system;
    NoProfiler none;

    // Without the tool the processor string stays empty, while the platform line is still built
    // from the system facts.
    MEF::MakePlatformString();

    EXPECT_EQ(MEF::CPUString, QString());
    EXPECT_EQ(MEF::PlatformString, QStringLiteral("Platform: macOS\u00AE 14.2.1"));
}

} // namespace
