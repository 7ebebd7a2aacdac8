/*
 * Keeps one handler for each sender and runs it by two paths: a signal passes through guarded,
 * while click() calls run() directly. The connected lambda looks the handler up at each signal,
 * which is why a later binding needs no new connection.
 */
#include "app/ClickRouter.h"

#include "ui/ExceptionDisplay.h"

#include <QAbstractButton>
#include <QAction>
#include <QTimer>

template <class Sender, class Signal>
void ClickRouter::bind(Sender *sender, Signal signal, Handler handler)
{
    const bool bound = handlers.contains(sender);
    handlers.insert(sender, std::move(handler));
    // The lambda holds this, so the router must live as long as its senders can signal.
    if (!bound)
        QObject::connect(sender, signal, sender, [this, sender] { guarded([&] { run(sender); }); });
}

void ClickRouter::onClick(QAbstractButton *button, Handler handler)
{
    bind(button, &QAbstractButton::clicked, std::move(handler));
}

void ClickRouter::onClick(QAction *item, Handler handler)
{
    bind(item, &QAction::triggered, std::move(handler));
}

void ClickRouter::onTimer(QTimer *timer, Handler handler)
{
    bind(timer, &QTimer::timeout, std::move(handler));
}

void ClickRouter::click(QAbstractButton *button) const
{
    run(button);
}

void ClickRouter::click(QAction *item) const
{
    if (!item->isEnabled())
        return;
    // setChecked emits toggled but not triggered, so the handler runs once, from run().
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
