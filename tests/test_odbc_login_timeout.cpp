// A server that takes the connection and never answers: the connect attempt
// gives up after the login timeout and the status line shows the driver's
// message, where it used to wait for ever.
#include "app/frmMainU.h"
#include "connection/frmParametrsU.h"
#include "dataaccess/Connection.h"
#include "support/ModalWatcher.h"
#include "support/OdbcTestSetup.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class TestOdbcLoginTimeout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ODBC_TEST_INIT(); }
    void silentServerTimesOut();
};

void TestOdbcLoginTimeout::silentServerTimesOut()
{
    // A socket that listens and never accepts, where a PostgreSQL server's
    // socket would be, and a data source that names it.
    QTemporaryDir dir;
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral(".s.PGSQL.5432")));
    QVERIFY(size_t(path.size()) < sizeof addr.sun_path);
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    QVERIFY(bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0);
    QVERIFY(listen(listener, 8) == 0);
    QFile ini(dir.filePath(QStringLiteral("odbc.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[zembrio_silent]\nDriver=PostgreSQL Unicode\nServername=%1\nPort=5432\n"
                             "Database=zembrio\nCommLog=0\n").arg(dir.path()).toUtf8());
    ini.close();
    qputenv("ODBCINI", QFile::encodeName(ini.fileName()));

    TfrmMain w;
    w.StartUpTimer->stop();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ModalWatcher answer([](QWidget *modal) {
        if (auto *dialog = qobject_cast<TfrmParametrs *>(modal)) {
            dialog->edtUserID->setText(QStringLiteral("zembrio"));
            dialog->edtPassword->setText(QStringLiteral("never-sent"));
            dialog->edtDataSource->setText(QStringLiteral("zembrio_silent"));
            dialog->OKBtn->click();
        }
    });
    QElapsedTimer clock;
    clock.start();
    w.click(w.btConnect);
    const qint64 ms = clock.elapsed();
    close(listener);

    qInfo("connect attempt gave up after %lld ms: %s", ms, qPrintable(w.StatusBar->text()));
    QVERIFY(!w.ADOConnection1->connected());
    QVERIFY2(ms >= 10000 && ms < 30000, qPrintable(QString::number(ms)));
    QVERIFY2(w.StatusBar->text().contains(QLatin1String("timeout")), qPrintable(w.StatusBar->text()));
    QCOMPARE(w.btConnect->text(), QStringLiteral("Connect"));
    QVERIFY(!w.btRunSQL->isEnabled());
}

QTEST_MAIN(TestOdbcLoginTimeout)
#include "test_odbc_login_timeout.moc"
