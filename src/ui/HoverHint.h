#pragma once

#include <QObject>
#include <QString>

class QTimer;
class QWidget;

// Shows a tool tip while the mouse rests on a widget, also while the widget
// is disabled (Qt's own tool tips skip disabled widgets).
class HoverHint : public QObject
{
public:
    HoverHint(QWidget *widget, const QString &text);
    const QString &text() const { return hint; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show();

    QWidget *target;
    QString hint;
    QTimer *delay;
};
