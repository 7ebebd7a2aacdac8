// A script of 10,000 single-row inserts run with Alt+X through the real
// window, against the engine's own client on the same file in the same run:
// sqlite3 reading the file, psql -f, mariadb < file. Prints one line per
// engine, "script of 10,000 statements, Alt+X / <client>: <ratio>" (target:
// at most 1.5), with both times. Then what a 1,000-line RAISE NOTICE loop
// adds to its statement (run with Ctrl+Enter's click, the median of several
// runs), against the same statement with client_min_messages set to error
// (target: at most 1.2).
//
// Each run starts from an empty table; every insert commits on its own, in
// the window as in the clients. The window's session journal is on, in a
// state folder of the run's own, as a user has it.
//
// Usage:
//   bench_script_run                         start throwaway servers (tests/pg, tests/mariadb)
//   bench_script_run --pg DIR --mariadb DIR  use (or create) these start folders
//   bench_script_run --sqlite-only
//   bench_script_run --only psql             one engine, by its client's name
//   bench_script_run --notices-only          the notice loop alone
//   bench_script_run --output-shown          the scripts with the Output window shown
#include "ServerSetup.h"
#include "WindowBench.h"

#include "app/frmMainU.h"
#include "dataaccess/Connection.h"
#include "editor/EditorText.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kStatements = 10000;
constexpr int kNoticeRuns = 9;

struct Engine {
    QString name;   // as printed
    QString client; // its own client's name, as printed
    QString dataSource, user, password;
    QString program;
    QStringList args;
    QProcessEnvironment env;
    bool feedsStdin = false; // the file goes to the client's standard input
};

QString scriptText()
{
    QString s;
    for (int i = 1; i <= kStatements; ++i)
        s += QStringLiteral("insert into bench_script values (%1, 'row %1');\n").arg(i);
    return s;
}

void connectTo(TfrmMain &w, const Engine &e)
{
    w.ADOConnection1->setConnectionString(
        QStringLiteral("Provider=MSDASQL;Persist Security Info=False;User ID=\"%1\";Password=\"%2\";Data Source=\"%3\"")
            .arg(e.user, QString(e.password).replace(QLatin1Char('"'), QStringLiteral("\"\"")), e.dataSource));
    w.ADOConnection1->setConnected(true);
}

// Runs one statement in the window as Execute SQL does; its status line.
QString run(TfrmMain &w, const QString &sql)
{
    setEditorText(w.mmSQLText, sql);
    w.click(w.btRunSQL);
    return w.StatusBar->text();
}

void freshTable(TfrmMain &w)
{
    run(w, QStringLiteral("drop table if exists bench_script"));
    run(w, QStringLiteral("create table bench_script (id integer, name varchar(40))"));
}

bool countIs(TfrmMain &w, int n)
{
    run(w, QStringLiteral("select count(*) from bench_script"));
    const ResultSet *rs = w.ADODataSet1->resultSet();
    return rs && rs->recordCount() == 1 && w.Grid->resultModel()->data(w.Grid->resultModel()->index(0, 0)).toInt() == n;
}

// Milliseconds from Alt+X to the script's end.
double altX(TfrmMain &w, const QString &script)
{
    setEditorText(w.mmSQLText, script);
    w.mmSQLText->setFocus();
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(w.mmSQLText, Qt::Key_X, Qt::AltModifier);
    while (w.ScriptPaceTimer->isActive() || !w.scriptQueue().isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return double(clock.nsecsElapsed()) / 1e6;
}

double clientRun(const Engine &e, const QString &file)
{
    QProcess p;
    p.setProcessEnvironment(e.env);
    QStringList args = e.args;
    if (e.feedsStdin)
        p.setStandardInputFile(file);
    else
        args.replaceInStrings(QStringLiteral("%FILE%"), file);
    // What the client prints (psql's notices too) goes to a file, as a
    // terminal would take it, and is read only should it fail.
    p.setStandardOutputFile(QProcess::nullDevice());
    const QString errors = file + QStringLiteral(".err");
    p.setStandardErrorFile(errors);
    QElapsedTimer clock;
    clock.start();
    p.start(e.program, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        QFile err(errors);
        err.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "error: %s failed: %s\n", qPrintable(e.program), err.read(4000).constData());
        return -1;
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

bool benchScript(TfrmMain &w, const Engine &e, const QString &file, const QString &script)
{
    connectTo(w, e);
    freshTable(w);
    const double ours = altX(w, script);
    if (!countIs(w, kStatements)) {
        std::fprintf(stderr, "error: %s: the script did not insert every row\n", qPrintable(e.name));
        return false;
    }
    freshTable(w);
    const double theirs = clientRun(e, file);
    if (theirs < 0 || !countIs(w, kStatements)) {
        std::fprintf(stderr, "error: %s: the client did not insert every row\n", qPrintable(e.name));
        return false;
    }
    std::printf("%s: Alt+X %.0f ms, %s %.0f ms\n", qPrintable(e.name), ours, qPrintable(e.client), theirs);
    std::printf("script of 10,000 statements, Alt+X / %s: %.2f\n", qPrintable(e.client), ours / theirs);
    std::fflush(stdout);
    w.ADOConnection1->setConnected(false);
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// psql's time for one loop at `level`: a file of the loop 100 times, the
// whole run divided by them.
double psqlLoop(const Engine &pg, const QString &loop, const char *level, const QString &folder)
{
    const QString file = folder + QStringLiteral("/loop_%1.sql").arg(QLatin1String(level));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    f.write(QStringLiteral("set client_min_messages = %1;\n").arg(QLatin1String(level)).toUtf8());
    for (int i = 0; i < 100; ++i)
        f.write((loop + QStringLiteral(";\n")).toUtf8());
    f.close();
    Engine quiet = pg;
    quiet.args.replaceInStrings(QStringLiteral("%FILE%"), file);
    const double ms = clientRun(quiet, file);
    return ms < 0 ? ms : ms / 100;
}

// The notice loop, Execute SQL's click from the run's start to its end.
bool benchNotices(TfrmMain &w, const Engine &pg, const QString &folder)
{
    connectTo(w, pg);
    // The loop alone: no refresh of the last query after it.
    w.cbxShowRecordSet->setChecked(false);
    const QString loop = QStringLiteral("do $$ begin for i in 1..1000 loop raise notice 'line %', i; end loop; end $$");
    auto timed = [&](const char *level) {
        run(w, QStringLiteral("set client_min_messages = %1").arg(QLatin1String(level)));
        std::vector<double> times;
        for (int i = 0; i < kNoticeRuns; ++i) {
            QElapsedTimer clock;
            clock.start();
            run(w, loop);
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        return median(times);
    };
    timed("error"); // warm-up
    const double quiet = timed("error");
    const double told = timed("notice");
    const std::size_t lines = w.ADOConnection1->lastNotes().messages.size();
    if (lines != 1000) {
        std::fprintf(stderr, "error: the loop's run read %zu notices, not 1,000\n", lines);
        return false;
    }
    // psql on the same loop: what the server's notices cost any client.
    const double psqlQuiet = psqlLoop(pg, loop, "error", folder), psqlTold = psqlLoop(pg, loop, "notice", folder);
    std::printf("PostgreSQL: the loop %.2f ms with its notices, %.2f ms with client_min_messages = error; "
                "psql -f: %.2f ms and %.2f ms\n",
                told, quiet, psqlTold, psqlQuiet);
    std::printf("RAISE NOTICE loop of 1,000 lines / client_min_messages = error: %.2f (psql: %.2f)\n", told / quiet,
                psqlTold / psqlQuiet);
    std::printf("RAISE NOTICE loop of 1,000 lines, window / psql: %.2f\n", told / psqlTold);
    w.ADOConnection1->setConnected(false);
    return true;
}

QString envValue(const QString &envFile, const char *name)
{
    for (const QString &line : envFile.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.section(QLatin1Char('='), 0, 0) == QLatin1String(name))
            return line.section(QLatin1Char('='), 1);
    return {};
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    qputenv("ZEMBRIO_NO_JOURNAL", "0");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString pgDir, mariaDir, only;
    const bool sqliteOnly = args.contains(QLatin1String("--sqlite-only"));
    const bool noticesOnly = args.contains(QLatin1String("--notices-only"));
    const bool outputShown = args.contains(QLatin1String("--output-shown"));
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--pg"))
            pgDir = args[i + 1];
        else if (args[i] == QLatin1String("--mariadb"))
            mariaDir = args[i + 1];
        else if (args[i] == QLatin1String("--only"))
            only = args[i + 1];
    }

    QTemporaryDir work;
    const QString file = work.filePath(QStringLiteral("inserts.sql"));
    const QString script = scriptText();
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(script.toUtf8()) < 0)
            return 1;
    }
    const QProcessEnvironment sys = QProcessEnvironment::systemEnvironment();
    std::vector<Engine> engines;
    Engine sqlite;
    sqlite.name = QStringLiteral("SQLite");
    sqlite.client = QStringLiteral("sqlite3");
    const QString db = work.filePath(QStringLiteral("bench.db"));
    sqlite.dataSource = QStringLiteral("sqlite:") + db;
    sqlite.program = QStringLiteral("sqlite3");
    sqlite.args = {db};
    sqlite.feedsStdin = true;
    sqlite.env = sys;
    engines.push_back(sqlite);

    // Both servers start before the first ODBC call: the driver manager
    // reads its configuration once, so one configuration names both DSNs.
    std::vector<std::unique_ptr<ServerSetup>> servers;
    QTemporaryDir config;
    if (!sqliteOnly) {
        QByteArray odbcinst, odbcIni;
        for (const char *kind : {"pg", "mariadb"}) {
            auto server = std::make_unique<ServerSetup>(QString::fromLatin1(kind));
            if (!server->start(kind == QLatin1String("pg") ? pgDir : mariaDir))
                return 1;
            odbcinst += server->read(QStringLiteral("odbcinst.ini")).toUtf8() + '\n';
            odbcIni += server->read(QStringLiteral("odbc.ini")).toUtf8() + '\n';
            servers.push_back(std::move(server));
        }
        QFile inst(config.filePath(QStringLiteral("odbcinst.ini")));
        QFile ini(config.filePath(QStringLiteral("odbc.ini")));
        if (!inst.open(QIODevice::WriteOnly) || inst.write(odbcinst) != odbcinst.size()
            || !ini.open(QIODevice::WriteOnly) || ini.write(odbcIni) != odbcIni.size())
            return 1;
        qputenv("ODBCSYSINI", QFile::encodeName(config.path()));
        qputenv("ODBCINI", QFile::encodeName(ini.fileName()));
        for (const auto &server : servers) {
            if (QFileInfo::exists(server->dir + QStringLiteral("/absent"))) {
                std::printf("%s: skipped, %s", qPrintable(server->kind()),
                            qPrintable(server->read(QStringLiteral("absent"))));
                continue;
            }
            Engine e;
            e.user = QStringLiteral("zembrio");
            e.password = server->read(QStringLiteral("password"));
            e.env = sys;
            if (server->kind() == QLatin1String("pg")) {
                const QString envFile = server->read(QStringLiteral("pg.env"));
                e.name = QStringLiteral("PostgreSQL");
                e.client = QStringLiteral("psql");
                e.dataSource = QStringLiteral("zembrio_pg");
                e.program = QStringLiteral("psql");
                e.args = {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("%FILE%")};
                for (const char *v : {"PGHOST", "PGPORT", "PGDATABASE", "PGUSER"})
                    e.env.insert(QString::fromLatin1(v), envValue(envFile, v));
                // The password reaches the clients through their environment.
                e.env.insert(QStringLiteral("PGPASSWORD"), e.password);
            } else {
                const QString envFile = server->read(QStringLiteral("mariadb.env"));
                e.name = QStringLiteral("MariaDB");
                e.client = QStringLiteral("mariadb");
                e.dataSource = QStringLiteral("zembrio_mariadb");
                e.program = QStringLiteral("mariadb");
                e.args = {QStringLiteral("--no-defaults"),
                          QStringLiteral("--socket=") + envValue(envFile, "MARIADB_SOCKET"), QStringLiteral("-u"),
                          e.user, envValue(envFile, "MARIADB_DATABASE")};
                e.feedsStdin = true;
                e.env.insert(QStringLiteral("MYSQL_PWD"), e.password);
            }
            engines.push_back(e);
        }
    }

    TfrmMain w;
    w.StartUpTimer->stop();
    w.show();
    w.activateWindow();
    if (outputShown) {
        // Every statement's entry is laid out as it comes.
        w.OutputDlgToggle();
        std::printf("with the Output window shown\n");
    }
    int status = 0;
    try {
        for (const Engine &e : engines)
            if ((only.isEmpty() || only == e.client) && !noticesOnly && !benchScript(w, e, file, script))
                status = 1;
        for (const Engine &e : engines)
            if (e.client == QLatin1String("psql") && (only.isEmpty() || only == e.client)
                && !benchNotices(w, e, work.path()))
                status = 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        status = 1;
    }
    w.close();
    return status;
}
