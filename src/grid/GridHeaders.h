#pragma once

#include <QHeaderView>

class DBGrid;

// Flat title cells: the column's title, word-wrapped within its width. While
// the filter bar is on, the lower part of the cell is the filter cell.
class TitleHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit TitleHeader(DBGrid *grid);

    // Flags and text rectangle shared by drawing and the height rule, so the
    // row is exactly as tall as the text it draws.
    int textFlags() const;
    static QRect textRect(const QRect &cell);
    // The filter cell within a title cell: its lower part.
    static QRect filterCell(const QRect &section);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    DBGrid *grid;
};

// The indicator column at the left: marks the current record and, with
// eoRowNumber, numbers the rows on screen from 1.
class IndicatorHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit IndicatorHeader(DBGrid *grid);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    DBGrid *grid;
};

// Fills a title or indicator cell flat, with lines at its right and bottom.
void paintFlatCell(QPainter *painter, const QRect &rect, const QPalette &palette);
