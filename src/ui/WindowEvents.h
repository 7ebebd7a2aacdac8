#pragma once

#include <QObject>
#include <QWidget>
#include <QWindow>

// Whether an event for `object` is meant for `window`: the window system's
// events reach the window's QWindow first, then its widgets.
inline bool isForWindow(const QObject *object, const QWidget *window)
{
    if (object->isWidgetType())
        return static_cast<const QWidget *>(object)->window() == window;
    return object == window->windowHandle();
}
