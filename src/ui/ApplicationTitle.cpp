/*
 * Both functions share one string, built on first use and kept until exit.
 */
#include "ui/ApplicationTitle.h"

namespace {
QString &titleStore()
{
    static QString title = QStringLiteral("Zembrio");
    return title;
}
}

QString applicationTitle()
{
    return titleStore();
}

void setApplicationTitle(const QString &title)
{
    titleStore() = title;
}
