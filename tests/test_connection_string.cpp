// The connection string built from the three typed values, and what a reader
// of such strings gets back from it.
#include "connection/ConnectionStringBuilder.h"
#include "dataaccess/ConnectionString.h"
#include "support/ConnectionStringCases.h"

#include <QtTest>

class TestConnectionString : public QObject
{
    Q_OBJECT

private slots:
    void build_data() { addConnectionStringCases(); }
    void build();
    void readsBack_data() { addConnectionStringCases(); }
    void readsBack();
};

void TestConnectionString::build()
{
    QFETCH(QString, userId);
    QFETCH(QString, password);
    QFETCH(QString, dataSource);
    QFETCH(QString, expected);
    const QString actual = buildConnectionString(userId, password, dataSource);
    QVERIFY2(actual == expected, qPrintable(maskedPassword(actual, password) + QStringLiteral("\n   expected: ")
                                            + maskedPassword(expected, password)));
}

void TestConnectionString::readsBack()
{
    // Every value comes back whole: nothing ends early, nothing adds a keyword.
    QFETCH(QString, userId);
    QFETCH(QString, password);
    QFETCH(QString, dataSource);
    const QString text = buildConnectionString(userId, password, dataSource);
    const ConnectionParams params = parseConnectionString(text);
    QCOMPARE(params.provider, QStringLiteral("MSDAORA.1"));
    QCOMPARE(params.persistSecurityInfo, QStringLiteral("False"));
    QCOMPARE(params.userId, userId);
    QCOMPARE(params.dataSource, dataSource);
    QVERIFY2(params.password == password, "password read back differs");
    QCOMPARE(splitConnectionString(text).size(), size_t(5));
}

QTEST_APPLESS_MAIN(TestConnectionString)
#include "test_connection_string.moc"
