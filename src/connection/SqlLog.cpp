#include "connection/SqlLog.h"

#include "connection/LogRecords.h"
#include "dataaccess/Errors.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

SqlLog::SqlLog(Clock clock, QLocale locale) : clock(std::move(clock)), locale(std::move(locale)) {}

SqlLog::~SqlLog()
{
    // Without close() the period ends without its end line, as when the
    // program ends without the window's close sequence.
    if (LogStream >= 0)
        ::close(LogStream);
}

void SqlLog::open(const QString &fileName, const QString &userId, const QString &dataSource)
{
    close();
    const auto refused = [&fileName] { return Exception(QStringLiteral("Cannot open file ") + fileName); };

    const QByteArray path = QFile::encodeName(fileName);
    // No O_CREAT: a name that does not exist as a file is an error.
    // O_APPEND: each write goes to the file's end as it is then, so a record
    // never lands on bytes that another writer appended meanwhile.
    const int fd = ::open(path.constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        throw refused();

    // An open-file-description lock belongs to this descriptor alone, so
    // closing some other descriptor of the same file in this process does
    // not drop it; a lock held elsewhere makes the open fail.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0 || ::lseek(fd, 0, SEEK_END) < 0) {
        ::close(fd);
        throw refused();
    }

    LogStream = fd;
    write(logStartLine(userId, dataSource, timestamp()));
}

void SqlLog::close()
{
    if (LogStream < 0)
        return;
    write(logEndLine(timestamp()));
    ::close(LogStream);
    LogStream = -1;
}

void SqlLog::logQuery(const QString &text)
{
    if (LogStream < 0)
        return;
    write(logQueryEntry(timestamp(), text));
}

void SqlLog::write(const QString &record)
{
    const QByteArray bytes = record.toUtf8();
    // The result is ignored on purpose: a failed or short write (a full
    // disk, say) leaves no trace and the log stays open.
    const ssize_t written = ::write(LogStream, bytes.constData(), size_t(bytes.size()));
    static_cast<void>(written);
}

QString SqlLog::timestamp() const
{
    return LogTimestamp(locale, clock());
}
