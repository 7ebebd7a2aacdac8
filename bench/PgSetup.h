#pragma once

// The throwaway PostgreSQL server of tests/pg for a benchmark: the server of
// an existing pg-start folder, or a new one in a temporary folder, which
// stop() ends and removes. Points the ODBC driver manager at the folder's
// private configuration (DSN zembrio_pg, user zembrio). The server it made
// is stopped however the benchmark leaves the scope of its PgSetup; a crash
// or a kill is left to pg-start's watchdog.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

class PgSetup
{
public:
    PgSetup() = default;
    PgSetup(const PgSetup &) = delete;
    PgSetup &operator=(const PgSetup &) = delete;
    ~PgSetup() { stop(); }

    // `folder` empty: a new temporary one. False when pg-start failed.
    bool start(QString folder)
    {
        if (folder.isEmpty()) {
            QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/zembrio-bench-XXXXXX"));
            tmp.setAutoRemove(false); // pg-stop removes it
            folder = tmp.path();
            ownsServer = true;
        }
        dir = QFileInfo(folder).absoluteFilePath();
        if (!QFileInfo::exists(dir + QStringLiteral("/odbc.ini")) && !runScript(QStringLiteral("pg-start"))) {
            std::fprintf(stderr, "pg-start failed\n");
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
            runScript(QStringLiteral("pg-stop"));
        ownsServer = false;
    }

    // A file of the folder: "password" (never print it), "pg.env".
    QString read(const QString &name) const
    {
        QFile f(dir + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QString dir;

private:
    bool runScript(const QString &name) const
    {
        const QString script = QStringLiteral(ZEMBRIO_SOURCE_DIR "/tests/pg/") + name;
        return QProcess::execute(QStringLiteral("bash"), {script, dir}) == 0;
    }

    bool ownsServer = false;
};
