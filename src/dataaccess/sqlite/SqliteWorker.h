#pragma once

#include "dataaccess/OwnedSession.h"

#include <memory>

// The embedded engine's connection on a thread of its own for the
// connection's life: the thread opens it, runs its statements one at a
// time as the owner hands them over, and closes it. An eventfd tells the
// owner that a call has ended, so the owner waits for it as for a driver
// host's answer. The session is the thread's alone; the owner reaches it
// only to interrupt it, and the catalog to read it between runs (the
// engine's session takes turns for that itself).
class SqliteWorker final : public OwnedSession
{
public:
    SqliteWorker();
    // Ends the thread once its call has ended, and waits for the session to
    // close; an abandoned worker is not waited for.
    ~SqliteWorker() override;

    void startOpen(const ConnectionParams &params) override;
    void startExecute(const QString &sql) override;
    std::vector<int> descriptors() const override;
    bool advance() override;
    void finishOpen() override;
    std::unique_ptr<ResultSet> finishExecute() override;

    bool isAlive() const override { return true; }
    // SQLite ignores an interrupt between two steps of a slow call: the
    // thread finishes on its own, with its session, and what it brings is
    // dropped.
    void abandon() override;
    std::vector<CatalogTable> listTables() override;
    QStringList listColumns(const CatalogTable &table) override;
    CatalogNaming naming() override;
    std::int64_t fetchedRows() const override;
    std::uint64_t spilledBytes() const override;

protected:
    void interrupt(const RunCancel &forRun) override;

private:
    struct Mailbox;
    static void serve(Mailbox &box);
    void hand(std::function<void(Mailbox &, std::unique_ptr<Session> &)> call);
    std::shared_ptr<Mailbox> mailbox;
    // The thread's session, once it is open; the thread keeps it until it ends.
    Session *session = nullptr;
    bool running = false;
    bool abandoned = false;
};
