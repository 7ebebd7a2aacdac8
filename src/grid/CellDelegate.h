#pragma once

#include <QCache>
#include <QImage>
#include <QStyledItemDelegate>

class DBGrid;

// Draws the grid's cells: text as the model gives it, and, as the grid's
// options ask, booleans as check boxes, a symbol for binary and memo cells,
// and pictures held in large binary cells.
class CellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CellDelegate(DBGrid *grid);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Forgets decoded pictures; called whenever the result changes.
    void clearPictures() { pictures.clear(); }

    // Bytes of decoded pictures kept for repainting.
    static constexpr qsizetype kPictureCacheBytes = 4 * 1024 * 1024;

private:
    // The picture in a cell, decoded at most `room` in size; a null image
    // when it holds none. Decoded pictures are kept up to the byte bound.
    QImage picture(const QModelIndex &index, QSize room) const;
    void paintBackground(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    struct Picture {
        QImage image;
        QSize room; // the size it was decoded for
    };
    DBGrid *grid;
    mutable QCache<quint64, Picture> pictures;
};
