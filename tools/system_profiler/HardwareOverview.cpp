#include "HardwareOverview.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <cmath>

namespace hwprofile {

namespace {

QString readText(const QString& root, const QString& path)
{
    QFile file(root + path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Device-tree strings end in a NUL.
    QByteArray data = file.readAll();
    const qsizetype nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    return QString::fromUtf8(data).trimmed();
}

// Firmware fills unknown fields with placeholders; those reveal nothing.
bool revealing(const QString& value)
{
    static const QStringList placeholders = {
        QStringLiteral("to be filled by o.e.m."), QStringLiteral("default string"), QStringLiteral("not specified"),
        QStringLiteral("system product name"), QStringLiteral("system serial number"), QStringLiteral("none"),
        QStringLiteral("0"), QStringLiteral("00000000-0000-0000-0000-000000000000"),
        QStringLiteral("03000200-0400-0500-0006-000700080009"),
    };
    return !value.isEmpty() && !placeholders.contains(value.toLower());
}

// The blocks of /proc/cpuinfo, one per logical processor, as key/value maps.
QList<QList<Field>> cpuBlocks(const QString& cpuinfo)
{
    QList<QList<Field>> blocks(1);
    for (const QString& line : cpuinfo.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) {
            if (!blocks.last().isEmpty())
                blocks.append(QList<Field>());
            continue;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        blocks.last().append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    if (blocks.last().isEmpty())
        blocks.removeLast();
    return blocks;
}

QString valueOf(const QList<Field>& block, const QString& key)
{
    for (const Field& field : block) {
        if (field.first == key) // "Processor" (old ARM) is not "processor"
            return field.second;
    }
    return {};
}

QString speedText(double megahertz)
{
    if (megahertz < 1000)
        return QStringLiteral("%1 MHz").arg(qRound(megahertz));
    // "2.6 GHz", "3.45 GHz": two decimals at most, no trailing zeros.
    QString text = QString::number(std::round(megahertz / 10.0) / 100.0, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text + QStringLiteral(" GHz");
}

} // namespace

QList<Field> hardwareOverview(const QString& root)
{
    QList<Field> fields;
    auto add = [&](const char* label, const QString& value) {
        if (revealing(value))
            fields.append({QLatin1String(label), value});
    };

    QString model = readText(root, QStringLiteral("/sys/class/dmi/id/product_name"));
    const QString vendor = readText(root, QStringLiteral("/sys/class/dmi/id/sys_vendor"));
    if (revealing(model) && revealing(vendor) && !model.startsWith(vendor, Qt::CaseInsensitive))
        model = vendor + QLatin1Char(' ') + model;
    if (!revealing(model))
        model = readText(root, QStringLiteral("/proc/device-tree/model"));
    add("Model Name", model);

    const QList<QList<Field>> cpus = cpuBlocks(readText(root, QStringLiteral("/proc/cpuinfo")));
    QString processor;
    for (const char* key : {"model name", "cpu model", "Processor", "Hardware"}) {
        for (const auto& block : cpus) {
            if (processor.isEmpty())
                processor = valueOf(block, QLatin1String(key));
        }
    }
    add("Processor Name", processor);

    const QString maxKilohertz = readText(root, QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
    double megahertz = maxKilohertz.toDouble() / 1000.0;
    if (megahertz <= 0 && !cpus.isEmpty())
        megahertz = valueOf(cpus.first(), QStringLiteral("cpu MHz")).toDouble();
    if (megahertz > 0)
        add("Processor Speed", speedText(megahertz));

    QSet<QString> packages;
    QSet<QString> cores;
    int logical = 0;
    for (const auto& block : cpus) {
        if (valueOf(block, QStringLiteral("processor")).isEmpty())
            continue;
        ++logical;
        const QString package = valueOf(block, QStringLiteral("physical id"));
        const QString core = valueOf(block, QStringLiteral("core id"));
        packages.insert(package);
        if (!core.isEmpty())
            cores.insert(package + QLatin1Char('/') + core);
    }
    if (logical > 0) {
        add("Number of Processors", QString::number(packages.size()));
        add("Total Number of Cores", QString::number(cores.isEmpty() ? logical : cores.size()));
    }

    for (const QString& line : readText(root, QStringLiteral("/proc/meminfo")).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("MemTotal:")))
            continue;
        const double kilobytes = line.mid(9).trimmed().split(QLatin1Char(' ')).value(0).toDouble();
        const double gigabytes = kilobytes / (1024.0 * 1024.0);
        add("Memory", gigabytes >= 1 ? QStringLiteral("%1 GB").arg(qRound(gigabytes))
                                     : QStringLiteral("%1 MB").arg(qRound(kilobytes / 1024.0)));
    }

    add("Serial Number (system)", readText(root, QStringLiteral("/sys/class/dmi/id/product_serial")));
    add("Hardware UUID", readText(root, QStringLiteral("/sys/class/dmi/id/product_uuid")).toUpper());
    return fields;
}

QString formatHardware(const QList<Field>& fields)
{
    QString text = QStringLiteral("Hardware:\n\n    Hardware Overview:\n\n");
    for (const Field& field : fields)
        text += QStringLiteral("      ") + field.first + QStringLiteral(": ") + field.second + QLatin1Char('\n');
    text += QLatin1Char('\n');
    return text;
}

} // namespace hwprofile
