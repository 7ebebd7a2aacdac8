// The three ways rows are fetched (blocks, bound single rows, SQLGetData
// only) give the same exact values. PostgreSQL's driver allows all three;
// other drivers pick the one they support.
#include "dataaccess/Errors.h"
#include "dataaccess/OdbcConnect.h"
#include "dataaccess/OdbcDiagnostics.h"
#include "dataaccess/OdbcFetch.h"
#include "dataaccess/OdbcSession.h"
#include "support/OdbcTestSetup.h"

#include <QtTest>

Q_DECLARE_METATYPE(OdbcGetData)

class TestOdbcFetchModes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ODBC_TEST_INIT(); }
    void sameValues_data();
    void sameValues();
};

void TestOdbcFetchModes::sameValues_data()
{
    QTest::addColumn<OdbcGetData>("mode");
    QTest::newRow("block") << OdbcGetData::BlockAndBound;
    QTest::newRow("bound single rows") << OdbcGetData::Bound;
    QTest::newRow("SQLGetData only") << OdbcGetData::RowByRow;
}

void TestOdbcFetchModes::sameValues()
{
    QFETCH(OdbcGetData, mode);
    OdbcHandle env(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    QVERIFY(odbcOk(SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0)));
    OdbcHandle dbc(SQL_HANDLE_DBC, env.get());
    QVERIFY(odbcOk(odbcConnect(dbc.get(), OdbcTest::params(QString::fromLatin1(OdbcTest::pgDsn)))));
    {
        OdbcHandle stmt(SQL_HANDLE_STMT, dbc.get());
        // Lengths rise past every buffer size and fall again; every fifth
        // binary value is NULL.
        const std::u16string sql =
            u"select i, repeat('é😀', (i * 37) % 3000), "
            u"case when i % 5 = 0 then null else decode(repeat('00ff7f', (i * 11) % 2000), 'hex') end "
            u"from generate_series(1, 1500) i order by i";
        QVERIFY(odbcOk(SQLExecDirectW(stmt.get(), reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(sql.c_str())), SQL_NTS)));
        std::unique_ptr<ResultSet> rs = fetchOdbcResult(stmt.get(), mode);
        QCOMPARE(rs->recordCount(), 1500);
        for (int r = 0; r < 1500; ++r) {
            const int i = r + 1;
            const std::string_view t = rs->bytes(r, 1);
            const std::string expectedText = [&] {
                std::string s;
                for (int k = 0; k < (i * 37) % 3000; ++k)
                    s += "é😀";
                return s;
            }();
            if (t != expectedText)
                QFAIL(qPrintable(QStringLiteral("text of row %1: %2 bytes").arg(i).arg(t.size())));
            if (i % 5 == 0) {
                QVERIFY(rs->isNull(r, 2));
                continue;
            }
            const std::string_view b = rs->bytes(r, 2);
            bool ok = b.size() == std::size_t((i * 11) % 2000) * 3;
            for (std::size_t k = 0; ok && k < b.size(); ++k)
                ok = std::uint8_t(b[k]) == (k % 3 == 0 ? 0x00 : k % 3 == 1 ? 0xff : 0x7f);
            if (!ok)
                QFAIL(qPrintable(QStringLiteral("binary of row %1: %2 bytes").arg(i).arg(b.size())));
        }
    }
    SQLDisconnect(dbc.get());
}

QTEST_GUILESS_MAIN(TestOdbcFetchModes)
#include "test_odbc_fetchmodes.moc"
