#include "connection/LogRecords.h"

QString LogTimestamp(const QLocale &locale, const QDateTime &when)
{
    const QDate date = when.date();
    QString time = locale.toString(when.time(), QLocale::ShortFormat);
    // Newer locale data separates AM/PM with U+202F or U+00A0.
    time.replace(QChar(0x202F), u' ');
    time.replace(QChar(0x00A0), u' ');
    return QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'))
           + locale.monthName(date.month(), QLocale::ShortFormat)
           + QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'))
           + QStringLiteral(" - ") + time;
}

QString logStartLine(const QString &userId, const QString &dataSource, const QString &timestamp)
{
    return QStringLiteral("-- starting session at ") + userId + u'@' + dataSource
           + QStringLiteral("  ") + timestamp + QStringLiteral(" --\r\n");
}

QString logQueryEntry(const QString &timestamp, const QString &text)
{
    return QStringLiteral("-- [Query ") + timestamp + QStringLiteral("] --\r\n") + text
           + QStringLiteral("\r\n\r\n;");
}

QString logEndLine(const QString &timestamp)
{
    return QStringLiteral("-- ending session at ") + timestamp + QStringLiteral(" --\r\n");
}
