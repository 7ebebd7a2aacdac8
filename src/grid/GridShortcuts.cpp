#include "grid/GridShortcuts.h"

#include "ui/ExceptionDisplay.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

GridShortcuts::GridShortcuts(QWidget *o, QList<QAction *> list, std::function<void()> run, QObject *parent)
    : QObject(parent), owner(o), items(std::move(list)), before(std::move(run))
{
    qApp->installEventFilter(this);
}

QAction *GridShortcuts::itemFor(QObject *receiver, const QEvent *event) const
{
    auto *widget = qobject_cast<QWidget *>(receiver);
    if (!widget || !owner || (widget != owner && !owner->isAncestorOf(widget)))
        return nullptr;
    const auto *key = static_cast<const QKeyEvent *>(event);
    const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    for (QAction *item : items)
        if (!item->shortcut().isEmpty() && item->shortcut() == pressed)
            return item;
    return nullptr;
}

bool GridShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the key, so that it comes to us as a key press and neither a
        // window shortcut nor the focused control takes it first.
        if (itemFor(watched, event)) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        if (QAction *item = itemFor(watched, event)) {
            guarded(before);
            item->trigger(); // a disabled item does nothing: the key is swallowed
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
