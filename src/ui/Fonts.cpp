#include "ui/Fonts.h"

#include <QHash>
#include <QStringList>

QFont desktopFont(const QString &family, int pointSize)
{
    static const QHash<QString, QStringList> fallbacks = {
        {QStringLiteral("MS Sans Serif"), {"Liberation Sans", "DejaVu Sans", "Sans Serif"}},
        {QStringLiteral("Tahoma"), {"DejaVu Sans", "Liberation Sans", "Sans Serif"}},
        {QStringLiteral("Verdana"), {"DejaVu Sans", "Liberation Sans", "Sans Serif"}},
        {QStringLiteral("Arial Black"), {"Liberation Sans", "DejaVu Sans", "Sans Serif"}},
        {QStringLiteral("Courier New"), {"Liberation Mono", "DejaVu Sans Mono", "Monospace"}},
    };
    QFont font;
    QStringList families{family};
    families += fallbacks.value(family);
    font.setFamilies(families);
    font.setPointSize(pointSize);
    // Always set, so that a control of its own font never takes on the
    // heavy weight of a panel around it.
    font.setWeight(family == QStringLiteral("Arial Black") ? QFont::Black : QFont::Normal);
    if (family == QStringLiteral("Courier New"))
        font.setStyleHint(QFont::TypeWriter);
    return font;
}
