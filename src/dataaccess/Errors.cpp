#include "dataaccess/Errors.h"

#include "dataaccess/Blanks.h"

EDriverError::EDriverError(const QString &driverText, long nativeCode, QString sqlState)
    : Exception(cleanMessage(driverText, nativeCode)), code(nativeCode), state(std::move(sqlState))
{}

// Returns the driver text without trailing blanks (code <= 0x20) and full
// stops; when nothing is left, a text that still names the native code so
// the user has something to look up.
QString EDriverError::cleanMessage(const QString &driverText, long nativeCode)
{
    qsizetype end = driverText.size();
    while (end > 0 && (isBlank(driverText.at(end - 1)) || driverText.at(end - 1) == u'.'))
        --end;
    if (end > 0)
        return driverText.left(end);
    return QStringLiteral("Database error %1 (the driver gave no message)").arg(nativeCode);
}
