#pragma once

#include <QString>

// The value as it goes into a "Key=Value" pair: enclosed in double quotes,
// with each inner double quote doubled, when it holds ";" or begins (after
// any blanks) with a double or single quote, since ";" would end it early
// and a leading quote would be read as quoting; every other value
// unchanged, blanks and "=" included.
QString connectionStringValue(const QString &value);

// The provider's connection string for the three values the user typed:
// "Provider=MSDAORA.1;Persist Security Info=False;User ID=<u>;Password=<p>;
// Data Source=<d>", with no ";" at the end. The result holds the password:
// callers must never show or log it.
QString buildConnectionString(const QString &userId, const QString &password, const QString &dataSource);
