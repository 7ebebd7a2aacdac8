#include "app/ClickRouter.h"

#include "app/ExceptionDisplay.h"

#include <QAbstractButton>
#include <QAction>
#include <QTimer>

void ClickRouter::onClick(QAbstractButton *button, Handler handler)
{
    // A second binding replaces the handler; the signal stays connected once.
    const bool bound = handlers.contains(button);
    handlers.insert(button, std::move(handler));
    if (bound)
        return;
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [this, button] { guarded([&] { run(button); }); });
}

void ClickRouter::onClick(QAction *item, Handler handler)
{
    const bool bound = handlers.contains(item);
    handlers.insert(item, std::move(handler));
    if (bound)
        return;
    QObject::connect(item, &QAction::triggered, item,
                     [this, item] { guarded([&] { run(item); }); });
}

void ClickRouter::onTimer(QTimer *timer, Handler handler)
{
    const bool bound = handlers.contains(timer);
    handlers.insert(timer, std::move(handler));
    if (bound)
        return;
    QObject::connect(timer, &QTimer::timeout, timer,
                     [this, timer] { guarded([&] { run(timer); }); });
}

void ClickRouter::click(QAbstractButton *button) const
{
    run(button);
}

void ClickRouter::click(QAction *item) const
{
    if (!item->isEnabled())
        return;
    if (item->isCheckable())
        item->setChecked(!item->isChecked());
    run(item);
}

void ClickRouter::run(QObject *sender) const
{
    auto it = handlers.constFind(sender);
    if (it != handlers.constEnd() && *it)
        (*it)();
}
