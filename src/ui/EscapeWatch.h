#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Esc pressed anywhere in `window` while `active()` holds calls `pressed`
// instead of reaching the focused control. Other keys, and Esc at other
// times, go on as ever.
class EscapeWatch : public QObject
{
public:
    EscapeWatch(QWidget *window, std::function<bool()> active, std::function<void()> pressed);
    ~EscapeWatch() override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    QWidget *window;
    std::function<bool()> active;
    std::function<void()> pressed;
};
