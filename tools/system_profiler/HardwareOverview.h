#pragma once

#include <string>
#include <utility>
#include <vector>

// Plain C++ without Qt: the processor query runs this tool at every start of
// the application, before the status item exists, so it must start fast.
namespace hwprofile {

// One "Label: value" line of the overview.
using Field = std::pair<std::string, std::string>;

// The hardware overview of the machine whose /proc and /sys lie under
// `root` ("" for this machine): model name, processor name and speed,
// number of processors, total number of cores, memory, serial number and
// hardware UUID, each only where the machine reveals it. Values are UTF-8
// whatever bytes the machine gave.
std::vector<Field> hardwareOverview(const std::string& root);

// The overview as printed: "Hardware:", "Hardware Overview:", then one
// indented "Label: value" line per field.
std::string formatHardware(const std::vector<Field>& fields);

} // namespace hwprofile
