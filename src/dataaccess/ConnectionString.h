#pragma once

#include "Session.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

// Splits "Key=Value;Key=Value" into pairs. Keywords are trimmed; values are
// kept byte for byte unless enclosed in double quotes, where "" stands for
// one quote and any character, ";" included, may appear. Pairs without "="
// are skipped.
std::vector<std::pair<QString, QString>> splitConnectionString(const QString &text);

// The known keywords (Provider, Persist Security Info, User ID, Password,
// Data Source), matched case-insensitively; the last occurrence wins.
ConnectionParams parseConnectionString(const QString &text);

// The string with its Password pair removed, as read back after opening
// when Persist Security Info is False.
QString withoutPassword(const QString &text);
