#pragma once

// A throwaway server of the tests for a benchmark: PostgreSQL (tests/pg,
// DSN zembrio_pg) or MariaDB (tests/mariadb, DSN zembrio_mariadb), user
// zembrio. The server of an existing start folder, or a new one in a
// temporary folder, which stop() ends and removes. Points the ODBC driver
// manager at the folder's private configuration (which it reads once: for
// two servers in one run, join their files before the first ODBC call). The server it made is
// stopped however the benchmark leaves the scope of its ServerSetup; a
// crash or a kill is left to the start script's watchdog.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

class ServerSetup
{
public:
    // `kind`: "pg" or "mariadb", the folder of tests/ and its scripts' prefix.
    explicit ServerSetup(QString kind = QStringLiteral("pg")) : serverKind(std::move(kind)) {}
    ServerSetup(const ServerSetup &) = delete;
    ServerSetup &operator=(const ServerSetup &) = delete;
    ~ServerSetup() { stop(); }

    // `folder` empty: a new temporary one. False when the start script failed.
    bool start(QString folder)
    {
        if (folder.isEmpty()) {
            QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/zembrio-bench-XXXXXX"));
            tmp.setAutoRemove(false); // pg-stop removes it
            folder = tmp.path();
            ownsServer = true;
        }
        dir = QFileInfo(folder).absoluteFilePath();
        if (!QFileInfo::exists(dir + QStringLiteral("/odbc.ini")) && !runScript(QStringLiteral("-start"))) {
            std::fprintf(stderr, "%s-start failed\n", qPrintable(serverKind));
            return false;
        }
        qputenv("ODBCSYSINI", QFile::encodeName(dir));
        qputenv("ODBCINI", QFile::encodeName(dir + QStringLiteral("/odbc.ini")));
        return true;
    }

    // Ends the server if start() made it.
    void stop()
    {
        if (ownsServer)
            runScript(QStringLiteral("-stop"));
        ownsServer = false;
    }

    // A file of the folder: "password" (never print it), "pg.env", "mariadb.env".
    QString read(const QString &name) const
    {
        QFile f(dir + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // "pg" or "mariadb".
    const QString &kind() const { return serverKind; }

    QString dir;

private:
    // `what`: "-start" or "-stop".
    bool runScript(const QString &what) const
    {
        const QString script
            = QStringLiteral(ZEMBRIO_SOURCE_DIR "/tests/") + serverKind + QLatin1Char('/') + serverKind + what;
        return QProcess::execute(QStringLiteral("bash"), {script, dir}) == 0;
    }

    QString serverKind;
    bool ownsServer = false;
};
