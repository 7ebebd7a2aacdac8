#include "ui/ProgramIcon.h"

#include <QDir>

QIcon programIcon()
{
    // The build puts one PNG per size under :/icons/<w>x<h>/.
    QIcon icon;
    const QDir sizes(QStringLiteral(":/icons"));
    for (const QString &size : sizes.entryList(QDir::Dirs))
        icon.addFile(sizes.filePath(size + QStringLiteral("/zembrio.png")));
    return icon;
}
