#include "dataaccess/host/OdbcHostServer.h"

#include "dataaccess/host/BindParameterWire.h"
#include "dataaccess/host/DriverThread.h"
#include "dataaccess/Errors.h"
#include "dataaccess/host/HostChannel.h"
#include "dataaccess/host/ResultTransfer.h"
#include "dataaccess/Session.h"
#include "dataaccess/Wipe.h"

#include <QDataStream>
#include <QIODevice>
#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <unistd.h>

using namespace hostchannel;

namespace {

// How often a running statement's row count goes to the window.
constexpr int kProgressMs = 100;

class Host : public ChunkSink
{
public:
    explicit Host(int fd) : channel(fd) {}
    int run();

    void fetchBegins(const std::vector<FieldDef> &fields) override
    {
        if (!channel.send(MessageType::Columns, ResultTransfer::fieldsPayload(fields)))
            windowGone();
    }
    void chunkSealed(int column, const char *data, std::size_t size) override
    {
        const std::uint32_t number = std::uint32_t(column);
        if (!channel.send(MessageType::Chunk, reinterpret_cast<const char *>(&number), sizeof number, data, size))
            windowGone();
    }
    // The last chunks go now, and the layout is made now, before the driver
    // frees its result: after millions of small blocks were freed, the
    // first large allocation made the allocator sort them all (36 ms for a
    // million rows of psqlODBC), and that would delay the answer. The
    // layout points into the result, which lives until it has been sent.
    void fetchEnds(ResultSet &result) override
    {
        ResultTransfer::handRemainingChunks(result, *this);
        layout = std::make_unique<TransferLayout>(result);
    }

private:
    // Without a window nobody wants the connection: the process simply ends
    // (the server notices the closed socket).
    [[noreturn]] static void windowGone() { _exit(0); }
    void reply(MessageType type, const QByteArray &payload = {})
    {
        if (!channel.send(type, payload))
            windowGone();
    }
    // The job's last word (its result, that it had none, its error): no
    // progress of the job goes after it.
    void answer(MessageType type, const QByteArray &payload = {})
    {
        std::lock_guard guard(answering);
        answered = true;
        reply(type, payload);
    }
    void replyError(const std::exception &e);
    void startJob(std::function<void()> job);
    void open(QByteArray &payload);
    void runStatement(const QByteArray &payload);
    void cancel(const QByteArray &payload);
    void answerCatalog(const QByteArray &payload);
    void sendProgress();
    // The driver disconnects on its own thread too.
    void closeSession()
    {
        running = nullptr;
        driver.start([this] { session.reset(); });
        driver.waitIdle();
    }

    Channel channel;
    std::unique_ptr<Session> session; // the driver thread's while a job runs
    // The session of the statements, for the progress and the cancel while
    // one runs: set on this thread once the opening has ended, where
    // `session` itself may still be written by the driver thread.
    Session *running = nullptr;
    DriverThread driver;
    std::uint64_t runSerial = 0;
    std::shared_ptr<RunCancel> runCancel;
    std::int64_t rowsSent = 0;
    std::mutex answering;                   // the progress and the job's answer go one at a time
    bool answered = true;                   // the running job has sent its answer
    std::unique_ptr<TransferLayout> layout; // of the result whose fetch has ended, for the answer
    bool serverOutputOn = true;             // as the session has it
};

void Host::replyError(const std::exception &e)
{
    QByteArray payload;
    QDataStream s(&payload, QIODevice::WriteOnly);
    const auto *driver = dynamic_cast<const EDriverError *>(&e);
    s << bool(driver) << errorMessage(e) << qint64(driver ? driver->nativeCode() : 0)
      << (driver ? driver->sqlState() : QString()) << bool(session && session->isAlive());
    answer(MessageType::Error, payload);
}

void Host::startJob(std::function<void()> work)
{
    driver.start([this, work = std::move(work)] {
        try {
            work();
        } catch (const std::exception &e) {
            replyError(e);
        }
    });
}

void Host::open(QByteArray &payload)
{
    auto params = std::make_shared<ConnectionParams>();
    {
        QDataStream s(payload);
        s >> params->provider >> params->persistSecurityInfo >> params->userId >> params->password
            >> params->dataSource;
    }
    explicit_bzero(payload.data(), std::size_t(payload.size()));
    startJob([this, params] {
        struct Wiped {
            ConnectionParams &p;
            ~Wiped() { wipe(p.password); }
        } wiped{*params};
        session = openOdbcSession(*params);
        session->sendChunksTo(this);
        reply(MessageType::Opened);
    });
}

void Host::runStatement(const QByteArray &payload)
{
    quint64 serial = 0;
    QString sql;
    bool serverOutput = true;
    QDataStream s(payload);
    s >> serial >> sql >> serverOutput;
    BindParameters params = readParameters(s);
    // The session is the driver thread's until its job has ended (the
    // opening writes it there): the window's order of messages alone does
    // not order our two threads.
    driver.waitIdle();
    if (!session) {
        replyError(Exception(QStringLiteral("The connection is not open")));
        return;
    }
    runSerial = serial;
    rowsSent = 0;
    {
        std::lock_guard guard(answering);
        answered = false;
    }
    runCancel = std::make_shared<RunCancel>(RunCancel::Kind::Statement);
    session->beginStatement(runCancel);
    session->bindParameters(std::move(params));
    running = session.get();
    startJob([this, sql, serverOutput] {
        layout.reset();
        if (serverOutput != serverOutputOn) {
            session->setServerOutput(serverOutput);
            serverOutputOn = serverOutput;
        }
        // The messages go first, with a failure as with a result.
        std::unique_ptr<ResultSet> result;
        try {
            result = session->execute(sql);
        } catch (...) {
            reply(MessageType::Notes, session->takeNotes().toPayload());
            throw;
        }
        reply(MessageType::Notes, session->takeNotes().toPayload());
        if (!result) {
            answer(MessageType::NoResult);
            return;
        }
        if (!layout) // the fetch ended without telling (a session of another kind)
            fetchEnds(*result);
        {
            std::lock_guard guard(answering);
            answered = true;
            if (!channel.send(MessageType::Result, layout->parts()))
                windowGone();
        }
        layout.reset();
    });
}

void Host::cancel(const QByteArray &payload)
{
    // The serial as the window's memory holds it: a cancel is put together
    // on the window's thread without a stream.
    quint64 serial = 0;
    if (payload.size() != sizeof serial)
        return;
    std::memcpy(&serial, payload.constData(), sizeof serial);
    // While the opening runs there is nothing to interrupt (`running` is
    // still null): the window ends the host instead.
    // A cancel of a run that has ended leaves the next one alone.
    if (!running || !driver.busy() || serial != runSerial)
        return;
    runCancel->request();
    running->sendInterrupt(*runCancel);
}

void Host::answerCatalog(const QByteArray &payload)
{
    driver.waitIdle(); // as for a statement
    if (!session) {
        replyError(Exception(QStringLiteral("The connection is not open")));
        return;
    }
    startJob([this, payload] {
        QDataStream in(payload);
        quint8 what = 0;
        in >> what;
        QByteArray answer;
        QDataStream out(&answer, QIODevice::WriteOnly);
        switch (CatalogQuestion(what)) {
        case CatalogQuestion::Tables: {
            const std::vector<CatalogTable> tables = session->listTables();
            out << quint32(tables.size());
            for (const CatalogTable &t : tables)
                out << t.schema << t.name;
            break;
        }
        case CatalogQuestion::Columns: {
            CatalogTable table;
            in >> table.schema >> table.name;
            out << session->listColumns(table);
            break;
        }
        case CatalogQuestion::Naming: {
            const CatalogNaming naming = session->naming();
            out << naming.quote << qint32(naming.fold) << QStringList(naming.keywords.begin(), naming.keywords.end());
            break;
        }
        default: throw Exception(QStringLiteral("Unknown catalog question"));
        }
        reply(MessageType::CatalogAnswer, answer);
    });
}

void Host::sendProgress()
{
    if (!running || !driver.busy())
        return;
    const std::int64_t rows = running->fetchedRows();
    if (rows == rowsSent)
        return;
    rowsSent = rows;
    QByteArray payload(reinterpret_cast<const char *>(&rows), sizeof rows);
    std::lock_guard guard(answering);
    if (!answered)
        reply(MessageType::Progress, payload);
}

int Host::run()
{
    for (;;) {
        // A script's next statement follows its last answer within a
        // moment: watched for, it is read without the wake-up of a sleeper.
        const bool arrived = spinFor(DriverThread::kSpin, [this] { return channel.waitReadable(0); });
        if (!arrived && !channel.waitReadable(kProgressMs)) {
            sendProgress();
            continue;
        }
        Header header;
        QByteArray payload;
        if (!channel.receiveHeader(header) || !channel.receivePayload(header, payload)) {
            // The window closed the channel (or died). With no statement
            // running, the connection is closed properly first.
            if (!driver.busy())
                closeSession();
            _exit(0);
        }
        switch (header.type) {
        case MessageType::Open: open(payload); break;
        case MessageType::Run: runStatement(payload); break;
        case MessageType::Cancel: cancel(payload); break;
        case MessageType::Catalog: answerCatalog(payload); break;
        case MessageType::Close:
            driver.waitIdle();
            closeSession();
            reply(MessageType::Ended);
            _exit(0);
        default: break;
        }
    }
}

} // namespace

int runOdbcHost(int channelFd)
{
    // A driver that writes to a server socket the server has closed gets
    // EPIPE and says so; the signal's default would end the host instead.
    // Our own writes go with MSG_NOSIGNAL and are each checked.
    std::signal(SIGPIPE, SIG_IGN);
    // Lives until the process ends: the driver's thread may still be in
    // the driver when it does.
    auto *host = new Host(channelFd);
    return host->run();
}
