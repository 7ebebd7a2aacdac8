// The window's reading of a driver host's channel: messages that come in
// pieces of any size, down to one byte at a time, are handed on whole and
// once each, in order, a chunk's bytes written where the receiver placed
// them; what the receiver does not want is dropped and the next message
// still read; a channel that ends, or a header that makes no sense, is
// told apart from one that has nothing yet.
#include "dataaccess/host/HostChannel.h"

#include <QtTest>
#include <sys/socket.h>
#include <unistd.h>

using namespace hostchannel;

namespace {

QByteArray message(MessageType type, const QByteArray &payload)
{
    Header header{type, 0, std::uint64_t(payload.size())};
    return QByteArray(reinterpret_cast<const char *>(&header), sizeof header) + payload;
}

QByteArray chunk(std::uint32_t column, const QByteArray &bytes)
{
    return message(MessageType::Chunk, QByteArray(reinterpret_cast<const char *>(&column), sizeof column) + bytes);
}

// Writes down what it is handed, in order; chunks go into buffers of its own.
struct Log : MessageReader::Receiver {
    QStringList events;
    std::vector<std::unique_ptr<QByteArray>> chunks;
    bool dropChunks = false;
    bool dropProgress = false;

    char *chunkBegins(std::uint32_t column, std::size_t size) override
    {
        events << QStringLiteral("chunk %1 begins, %2 bytes").arg(column).arg(size);
        if (dropChunks)
            return nullptr;
        chunks.push_back(std::make_unique<QByteArray>(qsizetype(size), '\0'));
        return chunks.back()->data();
    }
    void chunkEnds(std::uint32_t column) override
    {
        events << QStringLiteral("chunk %1: %2").arg(column).arg(QString::fromLatin1(*chunks.back()));
    }
    bool wanted(const Header &header) override { return !(dropProgress && header.type == MessageType::Progress); }
    void messageRead(const Header &header, const QByteArray &payload) override
    {
        events << QStringLiteral("message %1: %2").arg(int(header.type)).arg(QString::fromLatin1(payload));
    }
};

struct Pair {
    int ends[2] = {-1, -1};
    std::unique_ptr<Channel> window;
    Pair()
    {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            qFatal("socketpair failed");
        window = std::make_unique<Channel>(ends[0]);
        window->setNonBlocking();
    }
    ~Pair()
    {
        if (ends[1] >= 0)
            close(ends[1]);
    }
    void write(const QByteArray &bytes) const
    {
        QCOMPARE(::write(ends[1], bytes.constData(), std::size_t(bytes.size())), ssize_t(bytes.size()));
    }
    void hangUp() { close(std::exchange(ends[1], -1)); }
};

// Steps until the reader waits or stops; the last step's answer.
MessageReader::Step drain(MessageReader &reader, Log &log)
{
    for (;;) {
        const MessageReader::Step step = reader.step(log);
        if (step != MessageReader::Step::Read)
            return step;
    }
}

} // namespace

class TestHostChannel : public QObject
{
    Q_OBJECT
private slots:
    void piecesOfAnySize_data();
    void piecesOfAnySize();
    void droppedPartsLeaveTheNextMessage();
    void endAndNonsense_data();
    void endAndNonsense();
};

void TestHostChannel::piecesOfAnySize_data()
{
    QTest::addColumn<int>("piece");
    QTest::newRow("one byte at a time") << 1;
    QTest::newRow("three bytes") << 3;
    QTest::newRow("a header and a bit") << int(sizeof(Header)) + 5;
    QTest::newRow("all at once") << (1 << 20);
}

void TestHostChannel::piecesOfAnySize()
{
    QFETCH(int, piece);
    const QByteArray stream = message(MessageType::Columns, "fields") + chunk(2, "abcdefghij")
                              + message(MessageType::Progress, "12345678") + message(MessageType::NoResult, {})
                              + chunk(0, {}) + message(MessageType::Result, "layout");
    const QStringList expected = {
        QStringLiteral("message 103: fields"), QStringLiteral("chunk 2 begins, 10 bytes"),
        QStringLiteral("chunk 2: abcdefghij"), QStringLiteral("message 102: 12345678"),
        QStringLiteral("message 106: "),       QStringLiteral("chunk 0 begins, 0 bytes"),
        QStringLiteral("chunk 0: "),           QStringLiteral("message 105: layout"),
    };
    Pair pair;
    MessageReader reader(*pair.window);
    Log log;
    QCOMPARE(drain(reader, log), MessageReader::Step::Waiting);
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        pair.write(stream.mid(at, piece));
        QCOMPARE(drain(reader, log), MessageReader::Step::Waiting);
        // Nothing is handed on before it is whole: what has been told is
        // what the bytes so far hold.
        const QStringList told = log.events;
        QVERIFY2(told == expected.mid(0, told.size()), qPrintable(told.join(QLatin1Char('|'))));
    }
    QCOMPARE(log.events, expected);
}

void TestHostChannel::droppedPartsLeaveTheNextMessage()
{
    Pair pair;
    MessageReader reader(*pair.window);
    Log log;
    log.dropChunks = true;
    log.dropProgress = true;
    const QByteArray big(100000, 'x'); // larger than a read of the skipped bytes
    const QByteArray stream = chunk(1, big) + message(MessageType::Progress, big) + message(MessageType::Error, "e");
    for (qsizetype at = 0; at < stream.size(); at += 4093) {
        pair.write(stream.mid(at, 4093));
        QCOMPARE(drain(reader, log), MessageReader::Step::Waiting);
    }
    QCOMPARE(log.events,
             QStringList({QStringLiteral("chunk 1 begins, 100000 bytes"), QStringLiteral("message 107: e")}));
}

void TestHostChannel::endAndNonsense_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("hangUp");
    QTest::addColumn<int>("step");
    const QByteArray whole = message(MessageType::Opened, "hello");
    QTest::newRow("ends between messages") << whole << true << int(MessageReader::Step::Ended);
    QTest::newRow("ends inside a header") << whole.left(5) << true << int(MessageReader::Step::Ended);
    QTest::newRow("ends inside a payload") << whole.left(whole.size() - 1) << true << int(MessageReader::Step::Ended);
    QTest::newRow("ends inside a chunk") << chunk(0, "abc").left(22) << true << int(MessageReader::Step::Ended);
    QTest::newRow("waits inside a chunk") << chunk(0, "abc").left(22) << false << int(MessageReader::Step::Waiting);
    Header shortChunk{MessageType::Chunk, 0, 3};
    QTest::newRow("a chunk too short for its column")
        << QByteArray(reinterpret_cast<const char *>(&shortChunk), sizeof shortChunk) << false
        << int(MessageReader::Step::Broken);
    Header huge{MessageType::Error, 0, std::uint64_t(1) << 40};
    QTest::newRow("a control message too large to be one")
        << QByteArray(reinterpret_cast<const char *>(&huge), sizeof huge) << false << int(MessageReader::Step::Broken);
}

void TestHostChannel::endAndNonsense()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, hangUp);
    QFETCH(int, step);
    Pair pair;
    MessageReader reader(*pair.window);
    Log log;
    pair.write(bytes);
    if (hangUp)
        pair.hangUp();
    QCOMPARE(int(drain(reader, log)), step);
}

QTEST_MAIN(TestHostChannel)
#include "test_host_channel.moc"
