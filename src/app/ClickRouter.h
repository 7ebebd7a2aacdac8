#pragma once

#include <QHash>
#include <functional>

class QAbstractButton;
class QAction;
class QObject;
class QTimer;

// Binds buttons, menu items and timers to their handlers. Events from the
// event loop run through the exception guard; a click made in code calls the
// handler directly, so its errors pass to the caller as they would from any
// nested call.
class ClickRouter
{
public:
    using Handler = std::function<void()>;

    void onClick(QAbstractButton *button, Handler handler);
    void onClick(QAction *item, Handler handler);
    void onTimer(QTimer *timer, Handler handler);

    // A button's handler runs whether or not the button is enabled.
    void click(QAbstractButton *button) const;
    // A menu item's handler runs only while the item is enabled; a check
    // item's mark toggles first.
    void click(QAction *item) const;

private:
    // A second binding replaces the handler; the signal stays connected once.
    template <class Sender, class Signal>
    void bind(Sender *sender, Signal signal, Handler handler);
    void run(QObject *sender) const;
    QHash<const QObject *, Handler> handlers;
};
