#pragma once

#include "dataaccess/host/HostChannel.h"
#include "dataaccess/host/HostProcess.h"
#include "dataaccess/OwnedSession.h"
#include "dataaccess/host/ResultTransfer.h"

#include <chrono>
#include <memory>
#include <optional>

// An ODBC connection whose driver runs in a host process of its own (see
// HostProcess): the window's one object for it. Requests go as messages
// (open, run, cancel, close); the host answers with progress, the result's
// chunks, an error, or that it has ended. A driver that crashes or hangs
// costs the host and this connection, never the window: a host that dies
// fails the call in progress with a message that says how, and closes the
// connection.
class OdbcHostSession : public OwnedSession, private hostchannel::MessageReader::Receiver
{
public:
    // Starts the host, on the thread that the host is to end with (the
    // window's). Raises Exception when it cannot be started.
    OdbcHostSession();
    // A host with no statement running is asked to close the connection and
    // given a while for it; otherwise it is ended. Returns at once.
    ~OdbcHostSession() override;

    // Connecting fails with EDriverError with the driver's text, or with
    // what ended the host. A host that has not answered once the login
    // timeout has passed is ended.
    void startOpen(const ConnectionParams &params) override;
    void startExecute(const QString &sql) override;
    std::vector<int> descriptors() const override;
    int dueWithinMs() const override;
    bool advance() override;
    void finishOpen() override;
    std::unique_ptr<ResultSet> finishExecute() override;

    bool isAlive() const override { return alive; }
    // Goes to the host with the next statement.
    void setServerOutput(bool on) override { serverOutput = on; }
    void abandon() override;
    int lossDescriptor() const override { return process->endDescriptor(); }
    QString lossReason() override;
    // The catalog's calls, answered by the host, blocking. The catalog keeps
    // a host of its own, so that a slow catalog read never holds up a run.
    std::vector<CatalogTable> listTables() override;
    QStringList listColumns(const CatalogTable &table) override;
    CatalogNaming naming() override;
    bool catalogNeedsOwnSession() const override { return true; }

    pid_t hostPid() const { return process->pid(); }

protected:
    // Asks the host to cancel; never blocks.
    void interrupt(const RunCancel &forRun) override;

private:
    enum class Phase { Idle, Connecting, Executing, Fetching };
    [[noreturn]] void hostStopped();
    [[noreturn]] void throwError(const QByteArray &payload);
    bool receive(hostchannel::Header &header, QByteArray &payload);
    // Sends a catalog question and returns the host's answer.
    QByteArray askCatalog(const QByteArray &question);

    // The reader's receiver: what the host sends for the call in progress.
    char *chunkBegins(std::uint32_t column, std::size_t size) override;
    void chunkEnds(std::uint32_t column) override;
    bool wanted(const hostchannel::Header &header) override;
    void messageRead(const hostchannel::Header &header, const QByteArray &payload) override;
    void runMessage(const hostchannel::Header &header, const QByteArray &payload);
    void giveUp(const QString &why);
    void sendCancel();
    void endCall(std::exception_ptr failure);

    int channelFd = -1;
    std::unique_ptr<HostProcess> process;
    std::unique_ptr<hostchannel::Channel> channel;
    bool alive = true;
    bool running = false;
    Phase phase = Phase::Idle;
    std::uint64_t runSerial = 0;
    bool serverOutput = true;
    std::chrono::steady_clock::time_point openDeadline;

    std::unique_ptr<hostchannel::MessageReader> reader;

    // The call in progress and how it ended.
    std::unique_ptr<ResultSetAssembler> assembler;
    // Set when this side could not keep the result (its file could not
    // grow, say): the host is asked to stop, what it still sends is read and
    // dropped, and the run fails with this, the connection kept.
    std::optional<QString> givenUp;
    bool hostsOwn = false; // the error is the host's answer, not a fault of the channel
    std::unique_ptr<ResultSet> result;
    std::exception_ptr failure;
};
