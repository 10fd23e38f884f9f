/*
 * Tests the hardware overview builder against fake /proc and /sys trees, and tests the bundled
 * system_profiler helper on the real machine. FakeMachine writes chosen files under a temporary
 * root and hands that root to hwprofile::hardwareOverview, so each test decides exactly which
 * files exist and what they hold. cpuinfo() generates /proc/cpuinfo text for a chosen topology.
 * The overview tests compare the returned Field list exactly, so label text, values and field
 * order all count, and formatHardware is checked for its indented layout and for printing valid
 * UTF-8. The SystemProfilerTool tests first call useBundleHelpers, then run the helper through a
 * shell pipeline or through tooltest::runHelper.
 */
#include "HardwareOverview.h"

#include "ToolSupport.h"
#include "support/FifoAtPath.h"

#include "core/App.h"
#include "platform/Shell.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUtf8StringView>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using hwprofile::Field;

namespace {

// A machine of our own making under a temporary root.
class FakeMachine {
public:
    // Paths are given as absolute machine paths such as "/proc/cpuinfo" and are appended to the
    // root. The parent directories are created first because QFile does not create them.
    void put(const QString& path, const QByteArray& text)
    {
        QDir(root.path()).mkpath(QFileInfo(root.path() + path).path());
        QFile file(root.path() + path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }
    // Lets a case take a file away after a shared setup lambda has written it.
    void remove(const QString& path) { QFile::remove(root.path() + path); }
    // Returns the path in local 8-bit file-name encoding, which is the form FifoAtPath takes;
    // callers that need a QString convert it back with fromLocal8Bit.
    QByteArray at(const QString& path) const { return QFile::encodeName(root.path() + path); }
    // The overview is built against the temporary root rather than "/", so only the files put here
    // are seen.
    std::vector<Field> overview() const { return hwprofile::hardwareOverview(root.path().toStdString()); }

    // The directory is deleted along with the FakeMachine, so each machine in a loop starts out
    // empty.
    QTemporaryDir root;
};

// Emits one block per logical thread: packages × cores × threads blocks, numbered from processor
// 0. Blocks in the same package share a physical id, and blocks on the same core share a core id.
// For example, cpuinfo(2, 4, 2, …) gives 16 blocks with 2 distinct physical ids and 8 distinct
// (physical id, core id) pairs, which the first test expects as 2 processors and 8 cores.
QByteArray cpuinfo(int packages, int coresEach, int threadsEach, const char* name)
{
    QByteArray text;
    int processor = 0;
    for (int p = 0; p < packages; ++p) {
        for (int c = 0; c < coresEach; ++c) {
            for (int t = 0; t < threadsEach; ++t) {
                // Every block carries "cpu MHz: 1200.000". That is the value the speed falls back
                // on, shown as "1.2 GHz", when no cpufreq file exists. The blank line ends each
                // block.
                text += "processor\t: " + QByteArray::number(processor++) + "\nmodel name\t: " + name
                        + "\ncpu MHz\t\t: 1200.000\nphysical id\t: " + QByteArray::number(p)
                        + "\ncore id\t\t: " + QByteArray::number(c) + "\n\n";
            }
        }
    }
    return text;
}

// What the About window's processor line makes of the query's output.
QString cpuString(const QString& output)
{
    // Takes the text after the first colon. For example, "      Processor Name: Intel Core\n"
    // gives "CPU: Intel Core". Output without a colon splits into one field and yields an empty
    // string.
    const QStringList fields = output.split(QLatin1Char(':'));
    return fields.size() >= 2 ? QStringLiteral("CPU: ") + fields.at(1).trimmed() : QString();
}

// Sets the App's executable to the one inside the bundle before the tests below run their shell
// commands.
void useBundleHelpers()
{
    App::instance().setExecutableFile(
        platform::FolderItem(QStringLiteral(FENNROW_BUNDLE_DIR "/Contents/MacOS/Fennrow Screen Capture")));
}

} // namespace

// Checks several rules at once. The cpufreq maximum of 3300000 kHz becomes "3.3 GHz" and overrides
// the 1200 MHz in cpuinfo. Only MemTotal counts. 16310344 kB, about 15.6 GiB, becomes "16 GB",
// while 32768000 kB (31.25 GiB) further down becomes "31 GB", so memory is rounded to the nearest
// unit. The UUID is upper-cased, and vendor and product are joined with a space.
TEST(HardwareOverview, CountsPackagesAndCoresNotThreads)
{
    FakeMachine machine;
    machine.put("/proc/cpuinfo", cpuinfo(2, 4, 2, "Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz"));
    machine.put("/proc/meminfo", "MemTotal:       16310344 kB\nMemFree:  1 kB\n");
    machine.put("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3300000\n");
    machine.put("/sys/class/dmi/id/sys_vendor", "Dell Inc.\n");
    machine.put("/sys/class/dmi/id/product_name", "Precision 7920 Tower\n");
    machine.put("/sys/class/dmi/id/product_serial", "ABC1234\n");
    machine.put("/sys/class/dmi/id/product_uuid", "4c4c4544-0042-3510-8052-b4c04f384d32\n");
    const std::vector<Field> expected{
        {"Model Name", "Dell Inc. Precision 7920 Tower"},
        {"Processor Name", "Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz"},
        {"Processor Speed", "3.3 GHz"},
        {"Number of Processors", "2"},
        {"Total Number of Cores", "8"},
        {"Memory", "16 GB"},
        {"Serial Number (system)", "ABC1234"},
        {"Hardware UUID", "4C4C4544-0042-3510-8052-B4C04F384D32"},
    };
    EXPECT_EQ(machine.overview(), expected);
}

// Without "physical id" lines, the two processor blocks count as 1 processor with 2 cores. The
// "Hardware" line names the processor, and 524288 kB is shown as "512 MB". The placeholder serial,
// the absent speed and the absent UUID leave no field.
TEST(HardwareOverview, LeavesOutWhatTheMachineDoesNotReveal)
{
    FakeMachine machine;
    // A board without DMI or frequency scaling, with firmware placeholders.
    machine.put("/proc/cpuinfo", "processor\t: 0\nHardware\t: BCM2835\n\nprocessor\t: 1\n\n");
    // The explicit length keeps the trailing NUL that device-tree strings end with: 30 characters
    // plus the NUL make 31. The expected model shows the NUL is dropped.
    machine.put("/proc/device-tree/model", QByteArray("Raspberry Pi 4 Model B Rev 1.4\0", 31));
    machine.put("/sys/class/dmi/id/product_serial", "To Be Filled By O.E.M.\n");
    machine.put("/proc/meminfo", "MemTotal:  524288 kB\n");
    const std::vector<Field> expected{
        {"Model Name", "Raspberry Pi 4 Model B Rev 1.4"},
        {"Processor Name", "BCM2835"},
        {"Number of Processors", "1"},
        {"Total Number of Cores", "2"},
        {"Memory", "512 MB"},
    };
    EXPECT_EQ(machine.overview(), expected);
}

// A value that opens but cannot be read (a directory in its place; an I/O
// error from a /sys attribute reads the same way) is left out as a missing
// one is, and the rest of the overview still prints. A FIFO in its place
// neither holds the overview up nor gives a value.
TEST(HardwareOverview, LeavesOutWhatCannotBeRead)
{
    // One package with 4 cores of 2 threads each, with every file the overview reads present.
    const auto pc = [](FakeMachine& machine) {
        machine.put("/proc/cpuinfo", cpuinfo(1, 4, 2, "AMD Ryzen 7 5800X"));
        machine.put("/proc/meminfo", "MemTotal:       32768000 kB\n");
        machine.put("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3800000\n");
        machine.put("/sys/class/dmi/id/sys_vendor", "LENOVO\n");
        machine.put("/sys/class/dmi/id/product_name", "ThinkCentre M90q\n");
        machine.put("/sys/class/dmi/id/product_serial", "PC1XYZ\n");
        machine.put("/sys/class/dmi/id/product_uuid", "a1b2c3d4-0000-1111-2222-333344445555\n");
    };
    // A board with only cpuinfo and a device-tree model. Its cpuinfo has a single processor block.
    const auto board = [](FakeMachine& machine) {
        machine.put("/proc/cpuinfo", "processor\t: 0\nHardware\t: BCM2835\n");
        machine.put("/proc/device-tree/model", QByteArray("Raspberry Pi 4 Model B\0", 23));
    };
    // The overview of the pc setup with nothing removed; each case below states its expectation
    // relative to this list.
    const std::vector<Field> full{
        {"Model Name", "LENOVO ThinkCentre M90q"},
        {"Processor Name", "AMD Ryzen 7 5800X"},
        {"Processor Speed", "3.8 GHz"},
        {"Number of Processors", "1"},
        {"Total Number of Cores", "4"},
        {"Memory", "31 GB"},
        {"Serial Number (system)", "PC1XYZ"},
        {"Hardware UUID", "A1B2C3D4-0000-1111-2222-333344445555"},
    };
    // Copies the full list, dropping fields whose label is listed, and keeps the order of the
    // rest.
    const auto without = [&](std::initializer_list<const char*> labels) {
        std::vector<Field> fields;
        for (const Field& field : full) {
            if (std::find(labels.begin(), labels.end(), field.first) == labels.end())
                fields.push_back(field);
        }
        return fields;
    };
    // Copies the full list with one label's value replaced.
    const auto with = [&](const char* label, const char* value) {
        std::vector<Field> fields = full;
        for (Field& field : fields) {
            if (field.first == label)
                field.second = value;
        }
        return fields;
    };
    struct Case {
        const char* path;
        std::function<void(FakeMachine&)> machine;
        std::vector<Field> expected;
    };
    // A missing vendor leaves the product name alone as the model. Removing cpuinfo takes away all
    // three processor fields. The board case shows that no model field appears when the
    // device-tree model is gone.
    const Case cases[] = {
        {"/sys/class/dmi/id/product_name", pc, without({"Model Name"})},
        {"/sys/class/dmi/id/sys_vendor", pc, with("Model Name", "ThinkCentre M90q")},
        {"/proc/device-tree/model", board, {{"Processor Name", "BCM2835"}, {"Number of Processors", "1"},
                                            {"Total Number of Cores", "1"}}},
        {"/proc/cpuinfo", pc, without({"Processor Name", "Number of Processors", "Total Number of Cores"})},
        // The speed falls back on what /proc/cpuinfo says.
        {"/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", pc, with("Processor Speed", "1.2 GHz")},
        {"/proc/meminfo", pc, without({"Memory"})},
        {"/sys/class/dmi/id/product_serial", pc, without({"Serial Number (system)"})},
        {"/sys/class/dmi/id/product_uuid", pc, without({"Hardware UUID"})},
    };
    // Each case runs three times on fresh machines: with the file missing, with a directory in its
    // place, and with a FIFO in its place. All three must give the same expected list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromLatin1(c.path);
        FakeMachine missing;
        c.machine(missing);
        missing.remove(path);
        ASSERT_EQ(missing.overview(), c.expected);

        FakeMachine directory;
        c.machine(directory);
        directory.remove(path);
        // Makes a directory at the file's own path, so opening succeeds but reading fails.
        ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(directory.at(path))));
        std::vector<Field> overview;
        EXPECT_NO_THROW(overview = directory.overview());
        EXPECT_EQ(overview, c.expected);
        const std::string printed = hwprofile::formatHardware(overview);
        // rfind with position 0 is a prefix test: the header must start the printed text even when
        // a value was unreadable.
        EXPECT_EQ(printed.rfind("Hardware:\n\n    Hardware Overview:\n\n      ", 0), 0u) << printed;

        FakeMachine fifoMachine;
        c.machine(fifoMachine);
        fifoMachine.remove(path);
        QDir().mkpath(QFileInfo(QString::fromLocal8Bit(fifoMachine.at(path))).path());
        // On POSIX systems, opening a FIFO for reading blocks until a writer appears. The time
        // limit below is what catches a reader that would wait on it.
        const FifoAtPath fifo(fifoMachine.at(path));
        ASSERT_TRUE(fifo.made());
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(fifoMachine.overview(), c.expected);
        // 3000 ms is far above a normal run, so only a blocked read should exceed it.
        EXPECT_LT(took.elapsed(), 3000) << "held up by the FIFO";
    }
}

// The expectations show the decoding rules. Valid UTF-8 sequences are kept. Every byte of an
// invalid sequence is read as a Latin-1 character, except bytes 0x80–0x9F, which become U+FFFD.
// For example, "\xF4\x90\x80\x80" goes past U+10FFFF and becomes U+00F4 followed by three U+FFFD,
// and the cut-short "\xE2\x82" becomes U+00E2 then U+FFFD.
TEST(HardwareOverview, PrintsFirmwareStringsAsUtf8WhateverTheirBytes)
{
    struct Case {
        const char* name;
        QByteArray vendor;
        QByteArray product;
        const char* model; // UTF-8
    };
    const Case cases[] = {
        {"Latin-1", "Soci\351t\351 G\351n\351rale", "PC", "Soci\u00E9t\u00E9 G\u00E9n\u00E9rale PC"},
        {"UTF-8 stays", "Soci\xC3\xA9t\xC3\xA9", "PC \xE2\x82\xAC \xF0\x9F\x98\x80", "Soci\u00E9t\u00E9 PC \u20AC \U0001F600"},
        {"UTF-8 and Latin-1 in one", "Gr\xC3\xBC\xDF" "e", "PC", "Gr\u00FC\u00DFe PC"},
        // Control codes of the upper half have no character to show.
        {"C1 control codes", "Vendor\x85", "PC\x9F", "Vendor\uFFFD PC\uFFFD"},
        {"a sequence cut short", "Vendor", "PC \xE2\x82", "Vendor PC \u00E2\uFFFD"},
        {"an overlong form", "Vendor", "PC \xC0\xAF", "Vendor PC \u00C0\u00AF"},
        {"a surrogate", "Vendor", "PC \xED\xA0\x80", "Vendor PC \u00ED\u00A0\uFFFD"},
        {"past the last code point", "Vendor", "PC \xF4\x90\x80\x80", "Vendor PC \u00F4\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        FakeMachine machine;
        machine.put("/sys/class/dmi/id/sys_vendor", c.vendor + "\n");
        machine.put("/sys/class/dmi/id/product_name", c.product + "\n");
        // The octal \256 is the Latin-1 byte 0xAE, expected back as U+00AE. With no cpufreq or
        // meminfo files, the speed comes from cpuinfo and no Memory field appears.
        machine.put("/proc/cpuinfo", cpuinfo(1, 1, 1, "Intel\256 Core"));
        // The serial goes through the same decoding: the Latin-1 byte \351 must come out as
        // U+00E9.
        machine.put("/sys/class/dmi/id/product_serial", "\351ABC1234\n");
        const std::vector<Field> overview = machine.overview();
        const std::vector<Field> expected{
            {"Model Name", c.model},
            {"Processor Name", "Intel\u00AE Core"},
            {"Processor Speed", "1.2 GHz"},
            {"Number of Processors", "1"},
            {"Total Number of Cores", "1"},
            {"Serial Number (system)", "\u00E9ABC1234"},
        };
        EXPECT_EQ(overview, expected) << c.name;
        const QByteArray printed = QByteArray::fromStdString(hwprofile::formatHardware(overview));
        // Whatever bytes the firmware held, the printed report must be valid UTF-8.
        EXPECT_TRUE(QUtf8StringView(printed).isValidUtf8()) << c.name;
    }
}

TEST(HardwareOverview, PrintsTheIndentedLayout)
{
    // A "Hardware:" header, a blank line, a four-space "Hardware Overview:" line, a blank line,
    // then each field indented six spaces, and a final blank line.
    EXPECT_EQ(hwprofile::formatHardware({{"Processor Name", "X"}, {"Memory", "8 GB"}}),
              "Hardware:\n\n    Hardware Overview:\n\n      Processor Name: X\n      Memory: 8 GB\n\n");
}

TEST(SystemProfilerTool, ProcessorQueryGivesThisMachinesProcessor)
{
    useBundleHelpers();
    QString modelName;
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    ASSERT_TRUE(cpuinfo.open(QIODevice::ReadOnly));
    // Takes the first "model name" line only, since every logical processor repeats it.
    for (const QByteArray& line : cpuinfo.readAll().split('\n')) {
        if (line.startsWith("model name") && modelName.isEmpty())
            modelName = QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
    }
    // Some processors list no "model name" in /proc/cpuinfo, and there is then nothing to compare
    // against.
    if (modelName.isEmpty())
        GTEST_SKIP() << "this machine's /proc/cpuinfo names no model";
    const platform::ShellResult result =
        platform::runShell(QStringLiteral("system_profiler SPHardwareDataType| egrep 'Processor Name:|Chip:'"));
    EXPECT_EQ(result.output, QStringLiteral("      Processor Name: ") + modelName + QLatin1Char('\n'));
    // Passes the output through the same parsing the About window applies to it.
    EXPECT_EQ(cpuString(result.output), QStringLiteral("CPU: ") + modelName);
}

TEST(SystemProfilerTool, ReportKeepsTheOverviewWithoutSerialOrUuid)
{
    useBundleHelpers();
    // Without pipefail, the exit code is that of the last grep -v, which is 0 only when at least
    // one line survives the filters.
    const platform::ShellResult result = platform::runShell(QStringLiteral(
        "system_profiler SPHardwareDataType | grep -v 'Serial Number' | grep -v 'Hardware UUID:'"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.output.startsWith(QStringLiteral("Hardware:\n\n    Hardware Overview:\n\n      ")))
        << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QStringLiteral("\n      Total Number of Cores: ")));
    EXPECT_TRUE(result.output.contains(QStringLiteral("\n      Memory: ")));
    EXPECT_FALSE(result.output.contains(QStringLiteral("Serial")));
    EXPECT_FALSE(result.output.contains(QStringLiteral("UUID")));
}

TEST(SystemProfilerTool, OtherDataTypesPrintNothingAndBadOptionsFail)
{
    // A data type other than SPHardwareDataType still exits 0 but prints nothing.
    const tooltest::ToolRun other = tooltest::runHelper(QStringLiteral("system_profiler"), {QStringLiteral("SPAudioDataType")});
    EXPECT_EQ(other.exitCode, 0);
    EXPECT_TRUE(other.out.isEmpty());
    const tooltest::ToolRun bad = tooltest::runHelper(QStringLiteral("system_profiler"), {QStringLiteral("-bogus")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, "system_profiler: unknown option -bogus\n");
}

// The processor query runs at every start before the status item is shown;
// a tool that loads a large library there delays every launch.
TEST(SystemProfilerTool, LoadsNoQtLibrary)
{
    // With LD_TRACE_LOADED_OBJECTS set, the glibc dynamic loader lists the shared objects with
    // "name => path" lines instead of running the program.
    const tooltest::ToolRun trace = tooltest::runHelper(QStringLiteral("system_profiler"), {QStringLiteral("SPHardwareDataType")},
                                                        {QStringLiteral("LD_TRACE_LOADED_OBJECTS=1")});
    ASSERT_EQ(trace.exitCode, 0);
    EXPECT_FALSE(trace.out.contains("libQt")) << trace.out.toStdString();
    // Linked statically it has no loader to list libraries and just runs.
    if (!trace.out.contains("=>")) {
        EXPECT_TRUE(trace.out.contains("Hardware Overview")) << trace.out.toStdString();
    }
}
