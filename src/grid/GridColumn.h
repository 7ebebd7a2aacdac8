#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// One column of the grid as the grid setup edits it: the field it shows and
// how its title and cells look. A new column gets the grid's defaults, so
// every member always holds a concrete value.
struct GridColumn {
    int field = -1;  // index into the result's fields
    QString caption; // the title text
    Qt::Alignment titleAlignment = Qt::AlignLeft;
    QColor titleColor; // title background
    QFont titleFont;
    Qt::Alignment alignment = Qt::AlignLeft; // of the cells
    QColor color;                            // cell background
    QFont font;
    int width = 0; // cell width in pixels, without the grid line
};
