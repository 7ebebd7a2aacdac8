#pragma once

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

// A PostgreSQL server's Unix socket seen through a relay: `dir()` holds a
// socket of the same name that passes every byte on to `target` in both
// directions, until freeze() stops it as a frozen network would: it then
// accepts, reads and writes nothing, so both ends wait. thaw() resumes.
class SocketProxy
{
public:
    explicit SocketProxy(const QString &target);
    ~SocketProxy();

    bool listening() const { return listener >= 0; }
    QString dir() const { return folder.path(); }
    void freeze() { frozen = true; }
    void thaw() { frozen = false; }

private:
    void relay();

    QTemporaryDir folder;
    QString target;
    int listener = -1;
    std::atomic<bool> frozen{false};
    std::atomic<bool> stopping{false};
    std::thread worker;
};
