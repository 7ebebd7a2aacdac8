#pragma once

#include <QFont>
#include <QString>

// A font of the named Windows family at the given point size, falling back
// to the nearest family this desktop has (metric-compatible ones first).
QFont desktopFont(const QString &family, int pointSize);
