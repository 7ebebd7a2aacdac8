#include "grid/CellDelegate.h"

#include "dataaccess/ResultSet.h"
#include "grid/DBGrid.h"
#include "grid/ResultModel.h"

#include <QApplication>
#include <QPainter>

namespace {

// The symbol drawn for a field kind, or empty when the kind has none.
QString glyphFor(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Memo: return QStringLiteral("M");
    case FieldKind::WideMemo: return QStringLiteral("W");
    case FieldKind::Blob: return QStringLiteral("B");
    case FieldKind::Bytes:
    case FieldKind::VarBytes: return QStringLiteral("01");
    default: return {};
    }
}

} // namespace

CellDelegate::CellDelegate(DBGrid *g) : QStyledItemDelegate(g), grid(g)
{
    pictures.setMaxCost(256);
}

QSize CellDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {64, DBGrid::kRowHeight};
}

void CellDelegate::paintBackground(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const QVariant look = index.data(Qt::BackgroundRole);
    const QBrush base = look.canConvert<QColor>() && look.value<QColor>().isValid() ? QBrush(look.value<QColor>())
                                                                                   : option.palette.base();
    painter->fillRect(option.rect, selected ? option.palette.highlight() : base);
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
}

const QImage *CellDelegate::picture(const QModelIndex &index) const
{
    const int record = grid->resultModel()->recordOf(index.row());
    const quint64 key = (quint64(quint32(record)) << 32) | quint32(index.column());
    if (const QImage *cached = pictures.object(key))
        return cached;
    const std::string_view bytes = grid->resultModel()->result()->bytes(record, index.column());
    auto *image = new QImage;
    image->loadFromData(reinterpret_cast<const uchar *>(bytes.data()), int(bytes.size()));
    pictures.insert(key, image);
    return image;
}

void CellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ResultModel *model = grid->resultModel();
    if (!model->isOpen() || !index.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const FieldKind kind = model->kind(index.column());
    const GridExOptions opts = grid->exOptions();
    const bool isNull = model->result()->isNull(model->recordOf(index.row()), index.column());

    if (kind == FieldKind::Boolean && opts.testFlag(eoBooleanAsCheckBox)) {
        painter->save();
        paintBackground(painter, option, index);
        QStyleOptionButton box;
        box.state = QStyle::State_Enabled
                  | (model->boolValue(index.row(), index.column()) ? QStyle::State_On : QStyle::State_Off);
        const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        const int side = qMin(option.rect.height() - 2, 13);
        box.rect = QRect(0, 0, side, side);
        box.rect.moveCenter(option.rect.center());
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
        painter->restore();
        return;
    }
    if (kind == FieldKind::Blob && !isNull && opts.testFlag(eoDrawGraphicField)) {
        const QImage *image = picture(index);
        if (!image->isNull()) {
            painter->save();
            paintBackground(painter, option, index);
            const QRect room = option.rect.adjusted(1, 1, -1, -1);
            QRect target(QPoint(), image->size().scaled(room.size(), Qt::KeepAspectRatio));
            target.moveCenter(room.center());
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(target, *image);
            painter->restore();
            return;
        }
    }
    const QString glyph = glyphFor(kind);
    if (!glyph.isEmpty() && !isNull && opts.testFlag(eoShowGlyphs)) {
        painter->save();
        paintBackground(painter, option, index);
        QFont small = option.font;
        small.setPointSize(6);
        painter->setFont(small);
        QRect mark(option.rect.left() + 2, option.rect.top() + 2, 14, option.rect.height() - 5);
        painter->drawRect(mark);
        painter->drawText(mark, Qt::AlignCenter, glyph);
        // Memo text still follows the symbol; binary cells have only the symbol.
        if (isMemoKind(kind)) {
            painter->setFont(option.font);
            const QRect text = option.rect.adjusted(mark.width() + 6, 0, -2, 0);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                              model->displayText(index.row(), index.column()));
        }
        painter->restore();
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}
