#include "ui/EscapeWatch.h"
#include "ui/WindowEvents.h"

#include <QApplication>
#include <QKeyEvent>

EscapeWatch::EscapeWatch(QWidget *window, std::function<bool()> active, std::function<void()> pressed)
    : QObject(window), window(window), active(std::move(active)), pressed(std::move(pressed))
{
    // On the application, so that it sees the key before the focused
    // control, whichever that is.
    qApp->installEventFilter(this);
}

EscapeWatch::~EscapeWatch()
{
    qApp->removeEventFilter(this);
}

bool EscapeWatch::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
        return false;
    if (!isForWindow(object, window) || !active())
        return false;
    pressed();
    return true;
}
