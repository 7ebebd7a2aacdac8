#pragma once

#include "editor/JournalFormat.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// One running instance's journal: the editor's text and the command history,
// kept in a file of the per-user state folder so that an unexpected end of
// the process loses at most the last second of typing and no command that
// was run. The file stays locked (flock) for the instance's whole life; a
// journal whose lock is free belongs to an instance that is gone.
//
// Text snapshots are written by a thread of the journal's own (the caller
// only hands over the bytes); a run is written before noteRun returns, since
// the process may not survive the run. Another thread makes the periodic
// fdatasync, so a power loss costs at most a few seconds.
class SessionJournal
{
public:
    // Takes over `fd`, which must be locked, open for reading and writing
    // and hold a valid journal of `length` bytes whose contents are `state`.
    SessionJournal(int fd, QString path, Journal::State state, qint64 length);
    // Stops the thread and closes the file, leaving it in place: an instance
    // that never closed normally is recovered at the next start.
    ~SessionJournal();
    SessionJournal(const SessionJournal &) = delete;
    SessionJournal &operator=(const SessionJournal &) = delete;

    // The editor's text as UTF-8; written soon, on the journal's thread. A
    // newer snapshot replaces one not written yet.
    void noteText(QByteArray utf8);
    // A command about to run: appended to the history and the editor's text
    // from then on. In the file when this returns.
    void noteRun(const QString &entry);
    // The normal end: the file is removed and its lock released.
    void remove();
    // Waits until everything handed over is in the file (tests and benchmarks).
    void flush();

    // Why the journal stopped writing, or empty while it works. After a
    // failed write nothing more is written.
    QString failure() const;
    QString path() const { return filePath; }

private:
    struct Snapshot {
        quint64 sequence = 0;
        QByteArray utf8;
    };
    void writerLoop();
    void syncLoop();
    bool append(const QByteArray &record, const QByteArray *text, const QByteArray *run);
    bool rewrite(const QByteArray &text, qint64 time);
    void fail(const QString &what, int error);

    QString filePath;
    int fd = -1;
    qint64 length = 0;     // bytes of valid journal in the file
    qint64 stateBytes = 0; // bytes of history and text, what a rewrite would write
    QList<QByteArray> history;
    QByteArray text;
    quint64 written = 0; // sequence of the newest change in the file
    quint64 nextSequence = 0;
    bool dirty = false; // written since the last fdatasync
    QString failed;

    // `fileMutex` guards the file and everything above; `pendingMutex` the
    // snapshot waiting for the thread, so handing one over never waits for
    // a write.
    mutable std::mutex fileMutex;
    std::mutex pendingMutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::optional<Snapshot> pending;
    bool busy = false;
    bool stopping = false;
    std::thread writer;
    // The periodic fdatasync has a thread of its own: a slow disk must not
    // hold up the next snapshot.
    std::thread syncer;
};

// What the start of an instance found in the journal folder.
struct JournalStart {
    std::unique_ptr<SessionJournal> journal; // none: this session is not journalled
    QString notJournalled;                   // why not, when there is no journal
    std::optional<Journal::State> recovered; // the newest orphan, now this instance's journal
    QStringList setAside;                    // damaged journals, moved to these names
};

// The per-user state folder: $XDG_STATE_HOME/Zembrio, else ~/.local/state/Zembrio.
QString journalFolder();
// ZEMBRIO_NO_JOURNAL=1 switches the journal off.
bool journalSwitchedOff();

// Opens this instance's journal in `folder` (made 0700 if missing): the
// newest journal whose lock is free is recovered and taken over; older ones
// stay for later starts. Damaged ones are renamed with a ".damaged" suffix.
// Never throws: a folder that cannot be used gives no journal and a reason.
JournalStart openSessionJournal(const QString &folder);
