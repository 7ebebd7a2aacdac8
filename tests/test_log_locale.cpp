// The log's timestamp under the locale the program is started in. CTest
// runs this program once per locale (LC_ALL and LOCPATH set by the test).
#include "connection/SqlLog.h"
#include "support/FileBytes.h"

#include <QTemporaryDir>
#include <QtTest>

#include <clocale>

class TestLogLocale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void timestamp_data();
    void timestamp();
};

void TestLogLocale::initTestCase()
{
    const QByteArray wanted = qgetenv("LC_ALL");
    // QCoreApplication has applied the environment; C's own answer tells
    // whether the locale exists on this machine.
    const char *applied = std::setlocale(LC_ALL, nullptr);
    if (wanted.isEmpty() || !applied || wanted != applied)
        QSKIP(qPrintable(QStringLiteral("locale %1 is not available here (applied: %2); "
                                        "the locale sources come with the package \"locales\"")
                             .arg(QString::fromLatin1(wanted), QString::fromLatin1(applied ? applied : "none"))));
}

void TestLogLocale::timestamp_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("expected");

    const QString locale = QString::fromLatin1(qgetenv("LC_ALL"));
    struct Case {
        const char *locale, *afternoon, *morning;
    };
    const Case cases[] = {
        {"C", "16Dec2026 - 14:05", "16Dec2026 - 09:05"},
        {"en_US.UTF-8", "16Dec2026 - 2:05 PM", "16Dec2026 - 9:05 AM"},
        {"en_GB.UTF-8", "16Dec2026 - 14:05", "16Dec2026 - 09:05"},
        {"de_DE.UTF-8", "16Dez.2026 - 14:05", "16Dez.2026 - 09:05"},
    };
    for (const Case &c : cases) {
        if (locale != QLatin1String(c.locale))
            continue;
        QTest::newRow("afternoon") << QTime(14, 5, 9) << QString::fromUtf8(c.afternoon);
        QTest::newRow("morning") << QTime(9, 5, 59) << QString::fromUtf8(c.morning);
        return;
    }
    QFAIL(qPrintable(QStringLiteral("no expected timestamps for locale %1").arg(locale)));
}

void TestLogLocale::timestamp()
{
    QFETCH(QTime, time);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.sql"));
    QVERIFY(writeFileBytes(path, {}));
    // The log as the window makes it, with the locale it is started in.
    SqlLog log([time] { return QDateTime(QDate(2026, 12, 16), time); });
    log.open(path, QStringLiteral("scott"), QStringLiteral("orcl"));
    QCOMPARE(QString::fromUtf8(readFileBytes(path)),
             QStringLiteral("-- starting session at scott@orcl  ") + expected + QStringLiteral(" --\r\n"));
}

QTEST_GUILESS_MAIN(TestLogLocale)
#include "test_log_locale.moc"
