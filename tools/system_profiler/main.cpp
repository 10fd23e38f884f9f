// Prints the machine's hardware overview from /proc and /sys, for the data
// type SPHardwareDataType (also when no data type is named).

#include "HardwareOverview.h"

#include <cstdio>
#include <cstring>

// Arguments are checked in order, so an unknown option before --help ends with status 1 and prints
// no usage.
int main(int argc, char* argv[])
{
    // With no arguments the overview is printed; otherwise only an argument naming
    // SPHardwareDataType turns it on.
    bool hardware = argc == 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-help") == 0) {
            std::fputs("usage: system_profiler [SPHardwareDataType]\n"
                       "Prints the hardware overview: model, processor name and speed, number of\n"
                       "processors and cores, memory, serial number and hardware UUID where the\n"
                       "machine reveals them. Other data types print nothing.\n",
                       stdout);
            return 0;
        }
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "system_profiler: unknown option %s\n", argv[i]);
            return 1;
        }
        // Other data type names are accepted without error and print nothing.
        if (std::strcmp(argv[i], "SPHardwareDataType") == 0)
            hardware = true;
    }
    // The empty root makes the overview read this machine's own /proc and /sys.
    if (hardware)
        std::fputs(hwprofile::formatHardware(hwprofile::hardwareOverview("")).c_str(),
                   stdout);
    return 0;
}
