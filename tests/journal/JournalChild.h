#pragma once

// What the journal tests share about the program run in a child process
// (journal_child.cpp): its trace and how to start it.
#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <time.h>

namespace JournalChild {

struct TraceLine {
    qint64 ms = 0;
    QByteArray kind; // START, T, R, SURVIVED
    QByteArray hash;
    int k = 0; // the insert number of an R line
};

inline qint64 monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

inline QByteArray sha1(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex();
}

// The whole lines of a trace; a line the kill cut short is left out.
inline QList<TraceLine> readTrace(const QString &path)
{
    QFile f(path);
    QList<TraceLine> lines;
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    QByteArray all = f.readAll();
    all.truncate(all.lastIndexOf('\n') + 1);
    for (const QByteArray &line : all.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 2)
            continue;
        TraceLine t{f[0].toLongLong(), f[1], f.last(), 0};
        if (t.kind == "R" && f.size() == 4)
            t.k = f[2].toInt();
        lines << t;
    }
    return lines;
}

// The child's environment: this test's own state folder, the journal on.
inline QProcessEnvironment environment(const QString &stateHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
    env.remove(QStringLiteral("ZEMBRIO_NO_JOURNAL"));
    // A sanitized build would report the driver's crash and exit instead
    // of dying of it.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("handle_segv=0"));
    return env;
}

} // namespace JournalChild
