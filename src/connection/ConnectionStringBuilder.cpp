/*
 * Turns the three typed values into one connection string, quoting each value on its own before
 * the pairs are joined.
 */
#include "connection/ConnectionStringBuilder.h"

#include "dataaccess/Blanks.h"

QString connectionStringValue(const QString &value)
{
    // Blanks before a quote do not stop a reader from taking it as quoting.
    const QString unblanked = trimBlanksLeft(value);
    // A value with nothing left after trimming gives a null character, which matches neither
    // quote.
    const QChar first = unblanked.isEmpty() ? QChar() : unblanked.front();
    const bool needsQuotes = value.contains(u';') || first == u'"' || first == u'\'';
    if (!needsQuotes)
        return value;
    // Doubling comes before the enclosing quotes, which must stay single: a;"b becomes "a;""b".
    QString quoted = value;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return u'"' + quoted + u'"';
}

QString buildConnectionString(const QString &userId, const QString &password, const QString &dataSource)
{
    return QStringLiteral("Provider=MSDAORA.1;Persist Security Info=False;User ID=") + connectionStringValue(userId)
           + QStringLiteral(";Password=") + connectionStringValue(password) + QStringLiteral(";Data Source=")
           + connectionStringValue(dataSource);
}
