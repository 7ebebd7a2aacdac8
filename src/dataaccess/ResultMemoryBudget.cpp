/*
 * Works out how many bytes a result may keep in memory and names the folder for what goes beyond
 * that. An environment setting that parses wins outright; otherwise the system's available memory
 * and the control group's remaining allowance are read from the kernel's text files and combined
 * by budgetFrom(). Values that cannot be read are replaced by defaults, so a budget always comes
 * out.
 */
#include "dataaccess/ResultMemoryBudget.h"

#include <QDir>
#include <QLocale>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace resultstore {

namespace {

// A "Key:   1234 kB" line of a /proc file, in bytes; none when missing.
std::optional<std::uint64_t> procKiB(const char *file, const std::string &key)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // The colon is part of the comparison, so a longer key that merely starts with `key` does
        // not match.
        if (line.compare(0, key.size() + 1, key + ':') != 0)
            continue;
        std::istringstream fields(line.substr(key.size() + 1));
        std::uint64_t kib = 0;
        if (fields >> kib)
            return kib * 1024;
    }
    return std::nullopt;
}

// The memory.max of the process's own control group (cgroup v2: the line
// "0::/path" of /proc/self/cgroup); none when unlimited or unknown.
std::optional<std::uint64_t> cgroupLimit()
{
    std::ifstream self("/proc/self/cgroup");
    std::string line;
    while (std::getline(self, line)) {
        if (line.rfind("0::", 0) != 0)
            continue;
        std::ifstream max("/sys/fs/cgroup" + line.substr(3) + "/memory.max");
        std::string value;
        // A file that cannot be read counts as no limit, just as "max" does.
        if (!(max >> value) || value == "max")
            return std::nullopt;
        return parseByteSize(value);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> parseByteSize(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
        text.remove_suffix(1);
    std::uint64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
        case 'k':
        case 'K': unit = 1ull << 10; break;
        case 'm':
        case 'M': unit = 1ull << 20; break;
        case 'g':
        case 'G': unit = 1ull << 30; break;
        default: break;
        }
        if (unit != 1)
            text.remove_suffix(1);
    }
    // Nineteen digits stay below 10^19, which fits in 64 bits, so the loop cannot overflow; the
    // multiplication by the unit is checked separately after it.
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
    }
    if (value == 0 || value > std::numeric_limits<std::uint64_t>::max() / unit)
        return std::nullopt;
    return value * unit;
}

std::uint64_t budgetFrom(std::uint64_t available, std::optional<std::uint64_t> limit, std::uint64_t resident)
{
    std::uint64_t usable = available;
    // The comparison keeps the unsigned subtraction from wrapping when the process already holds
    // its limit or more. With 8 GiB available, a 1 GiB limit and 200 MiB resident, 824 MiB are
    // usable and the budget is 412 MiB.
    if (limit)
        usable = std::min(usable, *limit > resident ? *limit - resident : 0);
    return std::max(usable * kBudgetSharePercent / 100, kMinBudget);
}

std::uint64_t resultMemoryBudget()
{
    if (const char *set = std::getenv("ZEMBRIO_RESULT_MEMORY"))
        if (const std::optional<std::uint64_t> bytes = parseByteSize(set))
            return *bytes;
    // Twice the minimum, so that the half taken of it is exactly kMinBudget.
    const std::uint64_t available = procKiB("/proc/meminfo", "MemAvailable").value_or(kMinBudget * 2);
    return budgetFrom(available, cgroupLimit(), procKiB("/proc/self/status", "VmRSS").value_or(0));
}

QString spillFolder()
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative or unset path falls back to the home folder.
    const QString base = cache.startsWith(QLatin1Char('/')) ? cache : QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/Zembrio");
}

QString byteSizeText(std::uint64_t bytes)
{
    static const char *const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    double value = double(bytes) / 1024;
    int unit = 0;
    // Stopping at 3 keeps the index inside kUnits, so larger sizes stay in TiB.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(QLocale(QLocale::English).toString(value, 'f', 1), QLatin1String(kUnits[unit]));
}

} // namespace resultstore
