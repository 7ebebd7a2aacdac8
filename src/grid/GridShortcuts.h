#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QWidget;

// Gives a popup menu's shortcuts to one widget: they act only while the
// focus is in that widget or a control inside it, where they win over the
// control's own use of the key (Ctrl+C in an edit box inside the grid copies
// the grid's cell). `before` runs first, as when the menu opens; a shortcut
// whose item is then disabled is swallowed. Elsewhere the keys keep their
// usual meaning.
class GridShortcuts : public QObject
{
public:
    GridShortcuts(QWidget *owner, QList<QAction *> items, std::function<void()> before, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *itemFor(QObject *receiver, const QEvent *event) const;

    QPointer<QWidget> owner;
    QList<QAction *> items;
    std::function<void()> before;
};
