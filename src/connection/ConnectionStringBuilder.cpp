#include "connection/ConnectionStringBuilder.h"

QString connectionStringValue(const QString &value)
{
    const bool needsQuotes = value.contains(u';') || value.startsWith(u'"')
                             || value.startsWith(u'\'');
    if (!needsQuotes)
        return value;
    QString quoted = value;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return u'"' + quoted + u'"';
}

QString buildConnectionString(const QString &userId, const QString &password,
                              const QString &dataSource)
{
    return QStringLiteral("Provider=MSDAORA.1;Persist Security Info=False;User ID=")
           + connectionStringValue(userId) + QStringLiteral(";Password=")
           + connectionStringValue(password) + QStringLiteral(";Data Source=")
           + connectionStringValue(dataSource);
}
