#include "editor/SessionJournal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A power loss costs at most about this much of what was written.
constexpr auto SyncInterval = 2s;
// The log is written afresh once it is this much longer than what it holds,
// so typing into a large text for hours does not fill the disk.
constexpr qint64 RewriteFloor = 4 << 20;
constexpr qint64 RewriteFactor = 3;

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Writes all of `bytes` at `offset`; false with errno set on failure.
bool writeAt(int fd, const QByteArray &bytes, qint64 offset)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

bool readAll(int fd, QByteArray &out)
{
    out.clear();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buffer, n);
    }
}

// Whether `fd` is still the file named `path`: a journal that its owner
// has just written afresh under the same name is alive, whatever lock the
// old file had.
bool stillNamed(int fd, const QString &path)
{
    struct stat open = {}, named = {};
    return ::fstat(fd, &open) == 0 && ::stat(encoded(path).constData(), &named) == 0 && open.st_dev == named.st_dev
           && open.st_ino == named.st_ino;
}

// Makes `folder` and any missing parents, each 0700.
QString makeFolder(const QString &folder)
{
    const QByteArray path = encoded(folder);
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        const QByteArray part = path.left(i);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("cannot make %1: %2").arg(QFile::decodeName(part), errorText(errno));
    }
    struct stat st = {};
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder").arg(folder);
    // Journals hold whatever SQL was typed: the folder is the user's alone.
    // A folder we do not own keeps its mode; the files are 0600 anyway.
    if ((st.st_mode & 0777) != 0700)
        ::chmod(path.constData(), 0700);
    if (::access(path.constData(), W_OK | X_OK) != 0)
        return QStringLiteral("cannot write to %1: %2").arg(folder, errorText(errno));
    return {};
}

// A journal that cannot be read is kept for the user under another name,
// never deleted; empty when even the rename fails.
QString setAside(const QString &path)
{
    const QString aside = path + QStringLiteral(".damaged");
    if (::rename(encoded(path).constData(), encoded(aside).constData()) != 0)
        return {};
    return aside;
}

struct Orphan {
    int fd = -1;
    QString path;
    Journal::Parsed parsed;
};

// Locks and reads the journal at `path` if its owner is gone. Damaged ones
// are set aside and empty ones removed; both give no orphan.
std::optional<Orphan> claimOrphan(const QString &path, QStringList &setAsideNames)
{
    const int fd = ::open(encoded(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT) // unreadable: set aside like a damaged one
            if (const QString aside = setAside(path); !aside.isEmpty())
                setAsideNames << aside;
        return std::nullopt;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !stillNamed(fd, path)) {
        ::close(fd); // a running instance's journal
        return std::nullopt;
    }
    QByteArray bytes;
    Orphan orphan{fd, path, {}};
    try {
        if (!readAll(fd, bytes))
            throw Journal::Damaged(std::strerror(errno));
        orphan.parsed = Journal::parse(bytes);
    } catch (const Journal::Damaged &) {
        if (const QString aside = setAside(path); !aside.isEmpty())
            setAsideNames << aside;
        ::close(fd);
        return std::nullopt;
    }
    if (!orphan.parsed.state.hasRecords) {
        // Ended before anything changed: nothing to recover.
        ::unlink(encoded(path).constData());
        ::unlink(encoded(path + QStringLiteral(".tmp")).constData());
        ::close(fd);
        return std::nullopt;
    }
    if (orphan.parsed.validLength < bytes.size())
        ::ftruncate(fd, off_t(orphan.parsed.validLength)); // the torn tail; new records follow the valid part
    return orphan;
}

// A new, empty journal: made under a temporary name, locked, and only then
// given its name, so no other instance ever sees it unlocked.
std::unique_ptr<SessionJournal> createJournal(const QString &folder, QString &why)
{
    const QString path = QStringLiteral("%1/%2-%3.journal")
                             .arg(folder)
                             .arg(::getpid())
                             .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    const QString temporary = path + QStringLiteral(".tmp");
    const int fd = ::open(encoded(temporary).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = QStringLiteral("cannot create %1: %2").arg(temporary, errorText(errno));
        return nullptr;
    }
    const QByteArray head = Journal::header();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !writeAt(fd, head, 0)
        || ::rename(encoded(temporary).constData(), encoded(path).constData()) != 0) {
        why = QStringLiteral("cannot create %1: %2").arg(path, errorText(errno));
        ::unlink(encoded(temporary).constData());
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<SessionJournal>(fd, path, Journal::State(), head.size());
}

} // namespace

SessionJournal::SessionJournal(int file, QString path, Journal::State state, qint64 validLength)
    : filePath(std::move(path)), fd(file), length(validLength)
{
    for (const QString &entry : std::as_const(state.history)) {
        history.append(entry.toUtf8());
        stateBytes += history.last().size();
    }
    text = state.text.toUtf8();
    stateBytes += text.size();
    writer = std::thread([this] { writerLoop(); });
    syncer = std::thread([this] { syncLoop(); });
}

SessionJournal::~SessionJournal()
{
    if (writer.joinable()) {
        {
            std::lock_guard lock(pendingMutex);
            stopping = true;
        }
        wake.notify_all();
        writer.join();
        syncer.join();
    }
    std::lock_guard lock(fileMutex);
    if (fd >= 0) {
        ::fdatasync(fd); // nothing to do about a failure here
        ::close(fd);
    }
}

void SessionJournal::noteText(QByteArray utf8)
{
    {
        std::lock_guard lock(pendingMutex);
        pending = Snapshot{++nextSequence, std::move(utf8)};
    }
    wake.notify_all(); // the writer, not only the syncer, must wake
}

void SessionJournal::noteRun(const QString &entry)
{
    const QByteArray utf8 = entry.toUtf8();
    std::lock_guard lock(fileMutex);
    quint64 sequence;
    {
        // The run holds the editor's text of this moment: an older snapshot
        // still waiting would put an outdated text behind it.
        std::lock_guard pendingLock(pendingMutex);
        sequence = ++nextSequence;
        pending.reset();
    }
    if (fd < 0 || !failed.isEmpty())
        return;
    if (append(Journal::runRecord(utf8, now()), nullptr, &utf8))
        written = sequence;
}

void SessionJournal::flush()
{
    std::unique_lock lock(pendingMutex);
    idle.wait(lock, [this] { return !pending && !busy; });
}

void SessionJournal::remove()
{
    if (writer.joinable()) {
        {
            std::lock_guard lock(pendingMutex);
            stopping = true;
            pending.reset();
        }
        wake.notify_all();
        writer.join();
        syncer.join();
    }
    std::lock_guard lock(fileMutex);
    if (fd < 0)
        return;
    // Unlinked while still locked, so no other instance can take it meanwhile.
    ::unlink(encoded(filePath).constData());
    ::unlink(encoded(filePath + QStringLiteral(".tmp")).constData());
    ::close(fd);
    fd = -1;
}

QString SessionJournal::failure() const
{
    std::lock_guard lock(fileMutex);
    return failed;
}

void SessionJournal::writerLoop()
{
    std::unique_lock lock(pendingMutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || pending.has_value(); });
        if (!pending)
            return; // stopping, with nothing left to write
        Snapshot snapshot = std::move(*pending);
        pending.reset();
        busy = true;
        lock.unlock();
        {
            std::lock_guard fileLock(fileMutex);
            if (fd >= 0 && failed.isEmpty() && snapshot.sequence > written) {
                const qint64 time = now();
                const QByteArray record = Journal::textRecord(snapshot.utf8, time);
                const qint64 held = stateBytes - text.size() + snapshot.utf8.size();
                const bool ok = length + record.size() > qMax(RewriteFloor, RewriteFactor * held)
                                    ? rewrite(snapshot.utf8, time)
                                    : append(record, &snapshot.utf8, nullptr);
                if (ok)
                    written = snapshot.sequence;
            }
        }
        lock.lock();
        busy = false;
        idle.notify_all();
    }
}

void SessionJournal::syncLoop()
{
    std::unique_lock lock(pendingMutex);
    while (!wake.wait_for(lock, SyncInterval, [this] { return stopping; })) {
        lock.unlock();
        // A copy of the descriptor, so neither a run's record nor a snapshot
        // waits for the disk.
        int copy = -1;
        {
            std::lock_guard fileLock(fileMutex);
            if (fd >= 0 && dirty) {
                copy = ::dup(fd);
                dirty = false;
            }
        }
        if (copy >= 0) {
            ::fdatasync(copy); // a failure shows as a failed write soon enough
            ::close(copy);
        }
        lock.lock();
    }
}

bool SessionJournal::append(const QByteArray &record, const QByteArray *newText, const QByteArray *run)
{
    if (!writeAt(fd, record, length)) {
        const int error = errno;
        // Cut off whatever part of the record got there: later records
        // behind a torn one could not be read.
        ::ftruncate(fd, off_t(length));
        fail(QStringLiteral("cannot write to %1").arg(filePath), error);
        return false;
    }
    length += record.size();
    dirty = true;
    if (run) {
        history.append(*run);
        stateBytes += run->size();
    }
    const QByteArray &current = run ? *run : *newText;
    stateBytes += current.size() - text.size();
    text = current;
    return true;
}

bool SessionJournal::rewrite(const QByteArray &newText, qint64 time)
{
    const QByteArray bytes = Journal::compacted(history, newText, time);
    const QString temporary = filePath + QStringLiteral(".tmp");
    const int copy = ::open(encoded(temporary).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Locked before it takes the name, like a new journal.
    if (copy < 0 || ::flock(copy, LOCK_EX | LOCK_NB) != 0 || !writeAt(copy, bytes, 0)
        || ::rename(encoded(temporary).constData(), encoded(filePath).constData()) != 0) {
        const int error = errno;
        if (copy >= 0) {
            ::unlink(encoded(temporary).constData());
            ::close(copy);
        }
        fail(QStringLiteral("cannot write %1").arg(temporary), error);
        return false;
    }
    ::close(fd);
    fd = copy;
    length = bytes.size();
    stateBytes += newText.size() - text.size();
    text = newText;
    dirty = true;
    return true;
}

void SessionJournal::fail(const QString &what, int error)
{
    if (failed.isEmpty())
        failed = QStringLiteral("%1: %2").arg(what, errorText(error));
}

QString journalFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG base directories must be absolute: a relative one is ignored.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Zembrio");
}

bool journalSwitchedOff()
{
    return qgetenv("ZEMBRIO_NO_JOURNAL") == "1";
}

JournalStart openSessionJournal(const QString &folder)
{
    JournalStart start;
    if (const QString why = makeFolder(folder); !why.isEmpty()) {
        start.notJournalled = why;
        return start;
    }
    std::vector<Orphan> orphans;
    const QStringList names
        = QDir(folder).entryList({QStringLiteral("*.journal")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names)
        if (auto orphan = claimOrphan(folder + QLatin1Char('/') + name, start.setAside))
            orphans.push_back(std::move(*orphan));

    auto newest = std::max_element(orphans.begin(), orphans.end(), [](const Orphan &a, const Orphan &b) {
        return a.parsed.state.lastChange < b.parsed.state.lastChange;
    });
    for (auto it = orphans.begin(); it != orphans.end(); ++it)
        if (it != newest)
            ::close(it->fd); // left for the following starts
    if (newest != orphans.end()) {
        ::unlink(encoded(newest->path + QStringLiteral(".tmp")).constData()); // a rewrite cut short
        start.recovered = newest->parsed.state;
        start.journal = std::make_unique<SessionJournal>(newest->fd, newest->path, newest->parsed.state,
                                                         newest->parsed.validLength);
        return start;
    }
    start.journal = createJournal(folder, start.notJournalled);
    return start;
}
