#include "HardwareOverview.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>

#include <fcntl.h>
#include <unistd.h>

namespace hwprofile {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    result.push_back(text.substr(start));
    return result;
}

// A whole number or decimal, or 0 when the text is not one.
double toNumber(const std::string& text)
{
    const std::string t = trimmed(text);
    if (t.empty())
        return 0;
    char* end = nullptr;
    const double value = std::strtod(t.c_str(), &end);
    return end == t.c_str() + t.size() && std::isfinite(value) ? value : 0;
}

long rounded(double value)
{
    return std::lround(value);
}

// The length of the well-formed UTF-8 sequence at `at`, or 0.
size_t utf8Length(const std::string& text, size_t at)
{
    const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(at);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return length;
}

// Firmware and drivers hand over bytes, mostly ASCII, sometimes in an 8-bit
// code page ("Soci\xE9t\xE9"). The overview is UTF-8 text, as the tool prints
// it everywhere: UTF-8 stays as it is, and every other byte is taken as the
// Latin-1 character of that code, where it has a printable one; the rest are
// replacement characters.
std::string asUtf8(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        if (const size_t length = utf8Length(bytes, at)) {
            text.append(bytes, at, length);
            at += length;
            continue;
        }
        const unsigned code = static_cast<unsigned char>(bytes[at++]);
        if (code < 0xA0) {
            text += "\xEF\xBF\xBD";
        } else {
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return text;
}

// The file's text, or "" when it cannot be read: a value that fails to read
// (a directory in its place, an I/O error from a /sys attribute) is left out
// as a missing one is. Opened without waiting, so that a FIFO under a machine
// root of someone else's making cannot hold the overview up.
std::string readText(const std::string& root, const char* path)
{
    const int fd = ::open((root + path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string data;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            data.append(buffer, static_cast<size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            if (got < 0)
                data.clear();
            break;
        }
    }
    ::close(fd);
    // Device-tree strings end in a NUL.
    const size_t nul = data.find('\0');
    if (nul != std::string::npos)
        data.resize(nul);
    return trimmed(asUtf8(data));
}

// Firmware fills unknown fields with placeholders; those reveal nothing.
bool revealing(const std::string& value)
{
    static const char* const placeholders[] = {
        "to be filled by o.e.m.", "default string", "not specified", "system product name", "system serial number",
        "none", "0", "00000000-0000-0000-0000-000000000000", "03000200-0400-0500-0006-000700080009",
    };
    if (value.empty())
        return false;
    const std::string l = lower(value);
    return std::none_of(std::begin(placeholders), std::end(placeholders), [&](const char* p) { return l == p; });
}

using Block = std::vector<Field>;

// The blocks of /proc/cpuinfo, one per logical processor, as key/value lists.
std::vector<Block> cpuBlocks(const std::string& cpuinfo)
{
    std::vector<Block> blocks(1);
    for (const std::string& line : lines(cpuinfo)) {
        if (trimmed(line).empty()) {
            if (!blocks.back().empty())
                blocks.emplace_back();
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        blocks.back().emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    if (blocks.back().empty())
        blocks.pop_back();
    return blocks;
}

std::string valueOf(const Block& block, const std::string& key)
{
    for (const Field& field : block) {
        if (field.first == key) // "Processor" (old ARM) is not "processor"
            return field.second;
    }
    return {};
}

std::string speedText(double megahertz)
{
    if (megahertz < 1000)
        return std::to_string(rounded(megahertz)) + " MHz";
    // "2.6 GHz", "3.45 GHz": two decimals at most, no trailing zeros.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", std::round(megahertz / 10.0) / 100.0);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text + " GHz";
}

} // namespace

std::vector<Field> hardwareOverview(const std::string& root)
{
    std::vector<Field> fields;
    auto add = [&](const char* label, const std::string& value) {
        if (revealing(value))
            fields.emplace_back(label, value);
    };

    std::string model = readText(root, "/sys/class/dmi/id/product_name");
    const std::string vendor = readText(root, "/sys/class/dmi/id/sys_vendor");
    if (revealing(model) && revealing(vendor) && !startsWith(lower(model), lower(vendor)))
        model = vendor + ' ' + model;
    if (!revealing(model))
        model = readText(root, "/proc/device-tree/model");
    add("Model Name", model);

    const std::vector<Block> cpus = cpuBlocks(readText(root, "/proc/cpuinfo"));
    std::string processor;
    for (const char* key : {"model name", "cpu model", "Processor", "Hardware"}) {
        for (const Block& block : cpus) {
            if (processor.empty())
                processor = valueOf(block, key);
        }
    }
    add("Processor Name", processor);

    double megahertz = toNumber(readText(root, "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")) / 1000.0;
    if (megahertz <= 0 && !cpus.empty())
        megahertz = toNumber(valueOf(cpus.front(), "cpu MHz"));
    if (megahertz > 0)
        add("Processor Speed", speedText(megahertz));

    std::set<std::string> packages;
    std::set<std::string> cores;
    int logical = 0;
    for (const Block& block : cpus) {
        if (valueOf(block, "processor").empty())
            continue;
        ++logical;
        const std::string package = valueOf(block, "physical id");
        const std::string core = valueOf(block, "core id");
        packages.insert(package);
        if (!core.empty())
            cores.insert(package + '/' + core);
    }
    if (logical > 0) {
        add("Number of Processors", std::to_string(packages.size()));
        add("Total Number of Cores", std::to_string(cores.empty() ? static_cast<size_t>(logical) : cores.size()));
    }

    for (const std::string& line : lines(readText(root, "/proc/meminfo"))) {
        if (!startsWith(line, "MemTotal:"))
            continue;
        const std::string rest = trimmed(line.substr(9));
        const double kilobytes = toNumber(rest.substr(0, rest.find(' ')));
        const double gigabytes = kilobytes / (1024.0 * 1024.0);
        add("Memory", gigabytes >= 1 ? std::to_string(rounded(gigabytes)) + " GB"
                                     : std::to_string(rounded(kilobytes / 1024.0)) + " MB");
    }

    add("Serial Number (system)", readText(root, "/sys/class/dmi/id/product_serial"));
    add("Hardware UUID", upper(readText(root, "/sys/class/dmi/id/product_uuid")));
    return fields;
}

std::string formatHardware(const std::vector<Field>& fields)
{
    std::string text = "Hardware:\n\n    Hardware Overview:\n\n";
    for (const Field& field : fields)
        text += "      " + field.first + ": " + field.second + '\n';
    text += '\n';
    return text;
}

} // namespace hwprofile
