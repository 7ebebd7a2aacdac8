#include "app/ClickRouter.h"

#include "app/ExceptionDisplay.h"

#include <QAbstractButton>
#include <QAction>
#include <QTimer>

void ClickRouter::onClick(QAbstractButton *button, Handler handler)
{
    handlers.insert(button, std::move(handler));
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [this, button] { guarded([&] { run(button); }); });
}

void ClickRouter::onClick(QAction *item, Handler handler)
{
    handlers.insert(item, std::move(handler));
    QObject::connect(item, &QAction::triggered, item,
                     [this, item] { guarded([&] { run(item); }); });
}

void ClickRouter::onTimer(QTimer *timer, Handler handler)
{
    handlers.insert(timer, std::move(handler));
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
