// No core file holds the password: the program switches core dumps off for
// itself unless ZEMBRIO_CORE_DUMPS=1 asks for them.
#include "app/CoreDumps.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

class TestCoreDumps : public QObject
{
    Q_OBJECT
private slots:
    void switchedOff_data();
    void switchedOff();
    void programNotDumpable();
};

void TestCoreDumps::switchedOff_data()
{
    QTest::addColumn<QByteArray>("setting"); // ZEMBRIO_CORE_DUMPS; "-" for unset
    QTest::addColumn<bool>("off");
    QTest::newRow("unset") << QByteArray("-") << true;
    QTest::newRow("0") << QByteArray("0") << true;
    QTest::newRow("empty") << QByteArray("") << true;
    QTest::newRow("1") << QByteArray("1") << false;
}

// In a child process each: the switch cannot be undone in the test itself.
void TestCoreDumps::switchedOff()
{
    QFETCH(QByteArray, setting);
    QFETCH(bool, off);
    const pid_t child = fork();
    if (child == 0) {
        if (setting == "-")
            unsetenv("ZEMBRIO_CORE_DUMPS");
        else
            setenv("ZEMBRIO_CORE_DUMPS", setting.constData(), 1);
        struct rlimit before = {};
        getrlimit(RLIMIT_CORE, &before);
        before.rlim_cur = before.rlim_max; // as high as allowed, so 0 means switched off
        setrlimit(RLIMIT_CORE, &before);
        prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        const bool said = disableCoreDumps();
        struct rlimit after = {};
        getrlimit(RLIMIT_CORE, &after);
        const bool dumpable = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1;
        const bool unchanged = after.rlim_cur == before.rlim_cur && after.rlim_max == before.rlim_max;
        const bool zero = after.rlim_cur == 0 && after.rlim_max == 0;
        _exit((said ? 1 : 0) | (dumpable ? 2 : 0) | (unchanged ? 4 : 0) | (zero ? 8 : 0));
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    const int bits = WEXITSTATUS(status);
    QCOMPARE(bool(bits & 1), off);
    QCOMPARE(bool(bits & 2), !off); // dumpable
    if (off)
        QVERIFY(bits & 8); // core size limit 0, soft and hard
    else
        QVERIFY(bits & 4); // limit left as it was
}

// The real program, started with core files allowed: a release build has
// its core size limit at 0 from its first moments on.
void TestCoreDumps::programNotDumpable()
{
#ifndef NDEBUG
    QSKIP("debug builds keep core dumps");
#else
    QProcess program;
    program.setChildProcessModifier([] {
        struct rlimit allowed = {};
        getrlimit(RLIMIT_CORE, &allowed);
        allowed.rlim_cur = allowed.rlim_max;
        setrlimit(RLIMIT_CORE, &allowed);
    });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("ZEMBRIO_CORE_DUMPS"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ZEMBRIO_PROGRAM), {});
    QVERIFY(program.waitForStarted());
    const QString limits = QStringLiteral("/proc/%1/limits").arg(program.processId());
    auto coreLine = [&] {
        QFile f(limits);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("Max core file size"))
                return line.simplified();
        return QByteArray();
    };
    QTRY_COMPARE(coreLine(), QByteArray("Max core file size 0 0 bytes"));
    program.kill();
    program.waitForFinished();
#endif
}

QTEST_GUILESS_MAIN(TestCoreDumps)
#include "test_core_dumps.moc"
