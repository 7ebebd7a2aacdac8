#pragma once

#include "Session.h"

#include <QString>

// The value enclosed in braces as ODBC connection strings allow, with every
// "}" doubled: the form a driver may echo a password in.
QString odbcBraced(const QString &value);

// The text with every occurrence of the secret (plain or braced) replaced by
// "****". Secrets shorter than four characters are left alone: they would
// match ordinary words, and hiding them there would garble the message.
QString redactSecret(QString text, const QString &secret);
