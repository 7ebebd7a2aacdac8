/*
 * Lays out each registered child afresh from its design rectangle, at once in place() and again at
 * each resize of the watched panel, so a clamped width at one size never carries over to the next.
 */
#include "app/AnchorKeeper.h"

#include <QEvent>
#include <QWidget>

AnchorKeeper::AnchorKeeper(QWidget *panel, int designWidth) : QObject(panel), panel(panel), designWidth(designWidth)
{
    panel->installEventFilter(this);
}

void AnchorKeeper::place(QWidget *child, const QRect &design, Anchor anchor)
{
    items.append({child, design, anchor});
    apply();
}

bool AnchorKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == panel && event->type() == QEvent::Resize)
        apply();
    return QObject::eventFilter(watched, event);
}

void AnchorKeeper::apply()
{
    const int grow = panel->width() - designWidth;
    for (const Item &item : items) {
        QRect r = item.design;
        // Narrowed from 810 to 700, grow is -110: a stretched child 447 wide becomes 337.
        if (item.anchor == Stretch)
            r.setWidth(qMax(0, r.width() + grow));
        else if (item.anchor == Right)
            r.moveLeft(r.left() + grow);
        item.child->setGeometry(r);
    }
}
