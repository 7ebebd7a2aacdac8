// The connection string holds the password: once the connection that held
// it is gone, no copy of it is left in the process's memory, freed memory
// included (a core file or a later reader of that memory would find it).
#include "dataaccess/Connection.h"
#include "dataaccess/Wipe.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

namespace {
// Places in the writable private memory of this process where `secret`
// follows "Password=" as UTF-16 text. The pattern itself is never built, so
// the search does not find its own needle.
int copiesAfterKeyword(const QString &secret)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    const QString keyword = QStringLiteral("Password=");
    const auto *needle = reinterpret_cast<const char *>(secret.utf16());
    const std::size_t size = std::size_t(secret.size()) * 2;
    const std::size_t before = std::size_t(keyword.size()) * 2;
    int found = 0;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 5 || f[1] != "rw-p" || (f.size() >= 6 && f[5] != "[heap]"))
            continue;
        const QList<QByteArray> range = f[0].split('-');
        const auto *begin = reinterpret_cast<const char *>(range[0].toULongLong(nullptr, 16));
        const auto *end = reinterpret_cast<const char *>(range[1].toULongLong(nullptr, 16));
        if (end - begin > (std::ptrdiff_t(1) << 30))
            continue; // a reservation, not a heap
        for (const char *p = begin + before; p + size <= end;) {
            const void *hit = memmem(p, std::size_t(end - p), needle, size);
            if (!hit)
                break;
            const char *at = static_cast<const char *>(hit);
            if (at - begin >= std::ptrdiff_t(before) && memcmp(at - before, keyword.utf16(), before) == 0)
                ++found;
            p = at + 1;
        }
    }
    return found;
}
} // namespace

class TestConnectionWipe : public QObject
{
    Q_OBJECT
private slots:
    void noCopyLeft_data();
    void noCopyLeft();
};

void TestConnectionWipe::noCopyLeft_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("replace");
    QTest::newRow("never opened") << false << false;
    QTest::newRow("opened and closed") << true << false;
    QTest::newRow("replaced") << true << true;
}

void TestConnectionWipe::noCopyLeft()
{
#if defined(__SANITIZE_ADDRESS__) || (defined(__has_feature) && __has_feature(address_sanitizer))
    QSKIP("AddressSanitizer keeps its own heap and shadow memory; this scan reads the plain heap");
#endif
    QFETCH(bool, open);
    QFETCH(bool, replace);
    QTemporaryDir dir;
    const QString secret = QStringLiteral("s3cr") + QString::number(QRandomGenerator::global()->generate64(), 36);
    {
        // Built in place: a chain of + would leave temporaries of its own.
        QString text;
        text.reserve(300);
        text += QStringLiteral("Provider=MSDAORA.1;Persist Security Info=False;User ID=u;Password=");
        text += secret;
        text += QStringLiteral(";Data Source=sqlite:");
        text += dir.filePath(QStringLiteral("wipe.db"));
        Connection c;
        c.setConnectionString(text);
        wipe(text);
        QCOMPARE(copiesAfterKeyword(secret), 1);
        if (open) {
            c.open();
            c.close();
            // Kept for a reopening, and only there.
            QCOMPARE(copiesAfterKeyword(secret), 1);
        }
        if (replace) {
            c.setConnectionString(QStringLiteral("Data Source=sqlite:") + dir.filePath(QStringLiteral("wipe.db")));
            QCOMPARE(copiesAfterKeyword(secret), 0);
        }
    }
    QCOMPARE(copiesAfterKeyword(secret), 0);
}

QTEST_GUILESS_MAIN(TestConnectionWipe)
#include "test_connection_wipe.moc"
