#include "dataaccess/OdbcConnectString.h"

#include "dataaccess/Blanks.h"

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
    static const QString special = QStringLiteral("[]{}(),;?*=!@");
    bool needs = !value.isEmpty() && (isBlank(value.front()) || isBlank(value.back()));
    for (QChar c : value) {
        if (needs)
            break;
        needs = special.contains(c);
    }
    return needs ? odbcBraced(value) : value;
}

QString odbcConnectString(const ConnectionParams &params)
{
    QString s = QStringLiteral("DSN=") + odbcValue(params.dataSource);
    if (!params.userId.isEmpty())
        s += QStringLiteral(";UID=") + odbcValue(params.userId);
    if (!params.password.isEmpty())
        s += QStringLiteral(";PWD=") + odbcValue(params.password);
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
