#pragma once

#include "connection/LogFile.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <functional>

// The optional SQL log: an existing file that records are appended to while
// it is open. While open, the file carries an advisory write lock, so that
// another writer following the same rules cannot write to it, and a file
// that such a writer holds cannot be opened here.
class SqlLog
{
public:
    using Clock = std::function<QDateTime()>;

    // The clock and the locale give the timestamps; tests fix both.
    explicit SqlLog(Clock clock = &QDateTime::currentDateTime, QLocale locale = QLocale());
    ~SqlLog();
    SqlLog(const SqlLog &) = delete;
    SqlLog &operator=(const SqlLog &) = delete;

    // Closes any open log (with its end line), then opens the existing file
    // `fileName`, locks it, moves to its end and appends the start line.
    // Never creates or truncates a file. Throws Exception("Cannot open file
    // <fileName>") when the file cannot be opened or locked; no log is open
    // afterwards.
    void open(const QString &fileName, const QString &userId, const QString &dataSource);

    // Appends the end line and closes the file; does nothing when no log is open.
    void close();

    // Appends a query entry for `text`; does nothing when no log is open.
    void logQuery(const QString &text);

    bool isOpen() const noexcept { return file.isOpen(); }

private:
    void write(const QString &record);
    QString timestamp() const;

    Clock clock;
    QLocale locale;
    LogFile file; // the open log, or none
};
