#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The log's timestamp, "ddmmmyyyy - t": two-digit day, the locale's
// abbreviated month name, four-digit year, " - ", and the locale's short
// time in hours and minutes. The blank before an AM/PM designator is always
// a plain space, even where the locale data gives a no-break space.
QString LogTimestamp(const QLocale &locale, const QDateTime &when);

// A time format (QLocale's pattern syntax) without its seconds: the seconds
// field, any fraction field, and the separator before each are dropped;
// hours, minutes, AM/PM and quoted text stay. Some locales' short format
// (C and POSIX among them) carries seconds that the log never shows.
QString withoutSeconds(const QString &timeFormat);

// The three records appended to the SQL log. Line breaks are CR LF; a query
// entry ends with ";" and no line break, so the next record follows on the
// same line.
QString logStartLine(const QString &userId, const QString &dataSource, const QString &timestamp);
QString logQueryEntry(const QString &timestamp, const QString &text);
QString logEndLine(const QString &timestamp);
