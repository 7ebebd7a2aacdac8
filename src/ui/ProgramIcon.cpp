#include "ui/ProgramIcon.h"

#include <QDir>
#include <QImageReader>
#include <QPixmap>

QIcon programIcon()
{
    // The build puts one PNG per size under :/icons/<w>x<h>/. Each is read as
    // PNG, which Qt decodes itself: a reader left to guess the format loads
    // every image format plugin first, a cost at each start-up for nothing.
    QIcon icon;
    const QDir sizes(QStringLiteral(":/icons"));
    for (const QString &size : sizes.entryList(QDir::Dirs)) {
        QImageReader reader(sizes.filePath(size + QStringLiteral("/zembrio.png")), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
