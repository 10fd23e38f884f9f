#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace hwprofile {

// One "Label: value" line of the overview.
using Field = QPair<QString, QString>;

// The hardware overview of the machine whose /proc and /sys lie under
// `root` ("/" for this machine): model name, processor name and speed,
// number of processors, total number of cores, memory, serial number and
// hardware UUID, each only where the machine reveals it.
QList<Field> hardwareOverview(const QString& root);

// The overview as printed: "Hardware:", "Hardware Overview:", then one
// indented "Label: value" line per field.
QString formatHardware(const QList<Field>& fields);

} // namespace hwprofile
