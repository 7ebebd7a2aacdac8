#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// The grid's dialogs open in the middle of the screen, not over the window.
inline void centreOnScreen(QWidget *dialog)
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = dialog->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog->move(frame.topLeft());
    }
}
