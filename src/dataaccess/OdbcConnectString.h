#pragma once

#include "Session.h"

#include <QString>

// The value enclosed in braces as ODBC connection strings allow, with every
// "}" doubled, so that ";", "=", braces and blanks reach the driver intact.
QString odbcBraced(const QString &value);

// The value as it may stand in a connection string: braced when it holds
// one of ODBC's special characters []{}(),;?*=!@ or begins or ends with a
// blank, as is otherwise. Plain values stay plain because some drivers
// (psqlODBC for DSN and UID) keep the braces as part of the value.
QString odbcValue(const QString &value);

// "DSN=..;UID=..;PWD=.." for SQLDriverConnect, each value through
// odbcValue(). UID and PWD are left out when empty, so a DSN's own stored
// credentials still apply.
QString odbcConnectString(const ConnectionParams &params);

// The text with the password masked as "****" wherever it plainly stands as
// the password: right after a PWD or Password keyword and "=" or ":", in
// any of the forms in which it left the program (as typed, braced, in
// double quotes as the connection string has it, in single quotes as a
// driver hands it on to its client library). Elsewhere the text is left
// alone, whatever the password's length: masking a password that equals
// the user name or a word of the message would show what it is.
QString redactSecret(QString text, const QString &secret);
