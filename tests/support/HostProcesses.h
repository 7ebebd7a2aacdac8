#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <sys/types.h>
#include <unistd.h>

// The driver hosts that this process has started and that are still there,
// and the threads of this process: what a test checks is left behind.
namespace HostProcesses {

inline QList<pid_t> running()
{
    QList<pid_t> hosts;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": comm may hold blanks, so read after ')'.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const qsizetype open = line.indexOf('(');
        if (close < 0 || open < 0)
            continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() < 2 || rest[1].toInt() != getpid())
            continue;
        if (line.mid(open + 1, close - open - 1).startsWith("zembrio-odbc"))
            hosts << pid;
    }
    return hosts;
}

inline int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace HostProcesses
