#include "dataaccess/OdbcConnectString.h"

QString odbcBraced(const QString &value)
{
    QString out;
    out.reserve(value.size() + 2);
    out += QLatin1Char('{');
    for (QChar c : value) {
        out += c;
        if (c == QLatin1Char('}'))
            out += c;
    }
    out += QLatin1Char('}');
    return out;
}

QString odbcValue(const QString &value)
{
    const bool needs = !value.isEmpty()
        && (value.front().unicode() <= 0x20 || value.back().unicode() <= 0x20 || value.front() == QLatin1Char('{')
            || value.contains(QLatin1Char(';')));
    return needs ? odbcBraced(value) : value;
}

QString odbcConnectString(const ConnectionParams &params)
{
    QString s = QStringLiteral("DSN=") + odbcValue(params.dataSource);
    if (!params.userId.isEmpty())
        s += QStringLiteral(";UID=") + odbcValue(params.userId);
    if (!params.password.isEmpty())
        s += QStringLiteral(";PWD=") + odbcBraced(params.password);
    return s;
}

QString redactSecret(QString text, const QString &secret)
{
    if (secret.size() < 4)
        return text;
    // The braced form first: it contains the plain one when no "}" is doubled.
    text.replace(odbcBraced(secret), QStringLiteral("****"));
    text.replace(secret, QStringLiteral("****"));
    return text;
}
