#pragma once

#include "Session.h"

#include <QString>

// The value enclosed in braces as ODBC connection strings allow, with every
// "}" doubled, so that ";", "=", braces and blanks reach the driver intact.
QString odbcBraced(const QString &value);

// The value as it may stand in a connection string: braced only where the
// grammar needs it (a ";", a leading "{", a leading or trailing blank), as
// is otherwise, because some drivers (psqlODBC for DSN and UID) keep braces
// as part of the value.
QString odbcValue(const QString &value);

// "DSN=..;UID=..;PWD=.." for SQLDriverConnect, which odbcConnect() uses
// only for data source names too long for SQLConnect. DSN and UID go through
// odbcValue(); PWD is always braced, since psqlODBC URL-decodes a bare one
// ("+" becomes a blank, "%41" an "A"). UID and PWD are left out when empty,
// so a DSN's own stored credentials still apply.
QString odbcConnectString(const ConnectionParams &params);

// The text with every occurrence of the secret (plain or braced) replaced by
// "****". Secrets shorter than four characters are left alone: they would
// match ordinary words, and hiding them there would garble the message.
QString redactSecret(QString text, const QString &secret);
