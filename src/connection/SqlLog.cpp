#include "connection/SqlLog.h"

#include "connection/LogRecords.h"
#include "dataaccess/Errors.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

SqlLog::SqlLog(Clock clock, QLocale locale) : clock(std::move(clock)), locale(std::move(locale))
{}

// Without close() the period ends without its end line, as when the
// program ends without the window's close sequence.
SqlLog::~SqlLog() = default;

void SqlLog::open(const QString &fileName, const QString &userId, const QString &dataSource)
{
    close();
    const auto refused = [&fileName] { return Exception(QStringLiteral("Cannot open file ") + fileName); };

    const QByteArray path = QFile::encodeName(fileName);
    // No O_CREAT: a name that does not exist as a file is an error.
    // O_APPEND: each write goes to the file's end as it is then, so a record
    // never lands on bytes that another writer appended meanwhile.
    LogFile opened(::open(path.constData(), O_RDWR | O_APPEND | O_CLOEXEC));
    if (!opened.isOpen())
        throw refused();

    // An open-file-description lock belongs to this descriptor alone, so
    // closing some other descriptor of the same file in this process does
    // not drop it; a lock held elsewhere makes the open fail.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (::fcntl(opened.descriptor(), F_OFD_SETLK, &lock) != 0 || ::lseek(opened.descriptor(), 0, SEEK_END) < 0)
        throw refused();

    file = std::move(opened);
    write(logStartLine(userId, dataSource, timestamp()));
}

void SqlLog::close()
{
    if (!file.isOpen())
        return;
    write(logEndLine(timestamp()));
    file.reset();
}

void SqlLog::logQuery(const QString &text)
{
    if (!file.isOpen())
        return;
    write(logQueryEntry(timestamp(), text));
}

void SqlLog::write(const QString &record)
{
    const QByteArray bytes = record.toUtf8();
    // The result is ignored on purpose: a failed or short write (a full
    // disk, say) leaves no trace and the log stays open.
    const ssize_t written = ::write(file.descriptor(), bytes.constData(), size_t(bytes.size()));
    static_cast<void>(written);
}

QString SqlLog::timestamp() const
{
    return LogTimestamp(locale, clock());
}
