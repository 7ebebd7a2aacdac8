#pragma once

#include <QObject>
#include <QRect>
#include <QVector>

class QWidget;

// Keeps children of a fixed-layout panel at their design places when the
// panel is resized: each child may stretch with the panel's width or keep
// its distance to the right edge.
class AnchorKeeper : public QObject
{
public:
    enum Anchor { Left, Stretch, Right };

    // designWidth is the panel's width the positions were laid out for.
    AnchorKeeper(QWidget *panel, int designWidth);
    void place(QWidget *child, const QRect &design, Anchor anchor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Item {
        QWidget *child;
        QRect design;
        Anchor anchor;
    };
    void apply();

    QWidget *panel;
    int designWidth;
    QVector<Item> items;
};
