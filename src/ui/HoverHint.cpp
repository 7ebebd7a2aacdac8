/*
 * Watches the target's events to time a tool tip: entering starts a single-shot delay whose
 * timeout shows the hint, while leaving, a mouse press or hiding stops the delay and takes the tip
 * away.
 */
#include "ui/HoverHint.h"

#include <QCursor>
#include <QEvent>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

HoverHint::HoverHint(QWidget *widget, const QString &text)
    : QObject(widget), target(widget), hint(text), delay(new QTimer(this))
{
    delay->setSingleShot(true);
    delay->setInterval(500);
    connect(delay, &QTimer::timeout, this, [this] { show(); });
    widget->setAttribute(Qt::WA_Hover);
    widget->installEventFilter(this);
}

bool HoverHint::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == target) {
        switch (event->type()) {
        case QEvent::Enter: delay->start(); break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::Hide:
            delay->stop();
            QToolTip::hideText();
            break;
        // True ends the event here, so Qt does not go on to show the widget's own tool tip.
        case QEvent::ToolTip: show(); return true;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void HoverHint::show()
{
    // With the pointer elsewhere, the tip goes to the widget's lower left corner.
    QPoint at = target->rect().contains(target->mapFromGlobal(QCursor::pos()))
                    ? QCursor::pos()
                    : target->mapToGlobal(target->rect().bottomLeft());
    QToolTip::showText(at, hint, target);
}
