#include "dataaccess/Errors.h"

EDriverError::EDriverError(const QString &driverText, long nativeCode, QString sqlState)
    : Exception(cleanMessage(driverText, nativeCode)), code(nativeCode), state(std::move(sqlState))
{
}

// Returns the driver text without trailing blanks (code <= 0x20) and full
// stops; when nothing is left, a text that still names the native code so
// the user has something to look up.
QString EDriverError::cleanMessage(const QString &driverText, long nativeCode)
{
    qsizetype end = driverText.size();
    while (end > 0) {
        const QChar c = driverText.at(end - 1);
        if (c.unicode() > 0x20 && c != QLatin1Char('.'))
            break;
        --end;
    }
    if (end > 0)
        return driverText.left(end);
    return QStringLiteral("Database error %1 (the driver gave no message)").arg(nativeCode);
}
