#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The resident size of this process, for tests that bound what an operation
// keeps or how high it peaks.
namespace ResidentSize {

// A /proc/self/status field in KiB, -1 when unreadable: "VmRSS", the
// resident size now, or "VmHWM", its peak since resetPeak().
inline long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

inline long nowKiB()
{
    return statusKiB("VmRSS");
}
// Anonymous memory only: what the process itself holds, without the file
// pages that the kernel keeps cached for it.
inline long anonKiB()
{
    return statusKiB("RssAnon");
}
inline long peakKiB()
{
    return statusKiB("VmHWM");
}

// Sets the peak to the current size; false where the kernel does not allow it.
inline bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// AddressSanitizer keeps freed memory in quarantine, so sizes tell nothing
// under it.
constexpr bool meaningful()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#endif
#endif
    return true;
}

} // namespace ResidentSize
