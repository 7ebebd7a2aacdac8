#pragma once

#include <QString>
#include <QByteArray>
#include <exception>

// Base of every error our code raises. The message is what the user sees;
// what() gives it as UTF-8 for std::exception consumers.
class Exception : public std::exception
{
public:
    explicit Exception(QString message) : msg(std::move(message)), utf8(msg.toUtf8()) {}
    const QString &message() const noexcept { return msg; }
    const char *what() const noexcept override { return utf8.constData(); }

private:
    QString msg;
    QByteArray utf8;
};

// Misuse of the data-access objects themselves. The message has the form
// "ObjectName: text", e.g. "ADODataSet1: Recordset is not open".
class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
    EDatabaseError(const QString &objectName, const QString &text) : Exception(objectName + QStringLiteral(": ") + text)
    {}
};

// A dataset given the empty handle of a statement that produced no rows:
// "ADODataSet1: Recordset is not open". Callers tell "no rows" from a real
// error by this type, never by the text, which follows the object's name.
class ENoRecordset : public EDatabaseError
{
public:
    explicit ENoRecordset(const QString &objectName)
        : EDatabaseError(objectName, QStringLiteral("Recordset is not open"))
    {}
};

// Everything the driver or the server reports. The message is the driver's
// text with trailing blanks (code <= 0x20) and full stops removed; when
// nothing is left, a generic text that names the native error code.
class EDriverError : public Exception
{
public:
    EDriverError(const QString &driverText, long nativeCode, QString sqlState = {});
    long nativeCode() const noexcept { return code; }
    const QString &sqlState() const noexcept { return state; }

    // The driver text cleaned as described above (exposed for tests).
    static QString cleanMessage(const QString &driverText, long nativeCode);

private:
    long code;
    QString state;
};

// The message of any error: ours as raised, a foreign one's what() text.
inline QString errorMessage(const std::exception &e)
{
    if (auto *ours = dynamic_cast<const Exception *>(&e))
        return ours->message();
    return QString::fromLocal8Bit(e.what());
}
