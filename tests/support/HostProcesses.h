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

// Threads of ours: std::thread keeps the process's name, where Qt's own
// (the thread pool's, which idle for 30 s before they end, the file
// dialog's) are named.
inline int threadCount()
{
    QFile self(QStringLiteral("/proc/self/comm"));
    if (!self.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = self.readAll();
    int n = 0;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll() == name)
            ++n;
    }
    return n;
}

} // namespace HostProcesses
