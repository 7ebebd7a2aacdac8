#include "grid/DBGrid.h"

#include "ui/Fonts.h"
#include "dataaccess/Connection.h"
#include "dataaccess/ResultSet.h"
#include "grid/AutoWidth.h"
#include "grid/CellDelegate.h"
#include "grid/GridHeaders.h"
#include "grid/ResultModel.h"

#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

namespace {

QFont gridFont()
{
    return desktopFont(QStringLiteral("Verdana"), 8);
}

// How many characters wide a default column is for its field.
int defaultChars(const FieldDef &field)
{
    switch (field.kind) {
    case FieldKind::String:
    case FieldKind::FixedChar:
    case FieldKind::WideString:
        // A declared size says how much fits; very long ones are capped so
        // one column does not push all others off screen.
        return field.size > 0 ? std::min(field.size, 40) : 20;
    case FieldKind::SmallInt:
    case FieldKind::Word: return 6;
    case FieldKind::Integer:
    case FieldKind::AutoInc: return 10;
    case FieldKind::LargeInt: return 15;
    case FieldKind::Boolean: return 5;
    case FieldKind::Float:
    case FieldKind::Currency:
    case FieldKind::Decimal: return field.precision > 0 ? std::min(field.precision + 2, 20) : 12;
    case FieldKind::Date: return 10;
    case FieldKind::Time: return 8;
    case FieldKind::DateTime: return 19;
    case FieldKind::Guid: return 38;
    default: return 10;
    }
}

} // namespace

DBGrid::DBGrid(QWidget *parent)
    : QTableView(parent), model(new ResultModel(this)), delegate(new CellDelegate(this)),
      titles(new TitleHeader(this)), indicator(new IndicatorHeader(this)), filterBox(new QLineEdit(titles))
{
    setHorizontalHeader(titles);
    setVerticalHeader(indicator);
    setModel(model);
    setItemDelegate(delegate);

    setFont(gridFont());
    titles->setFont(gridFont());
    indicator->setFont(gridFont());

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    setAlternatingRowColors(false);
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setCornerButtonEnabled(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    connect(titles, &QHeaderView::sectionResized, this, &DBGrid::columnResized);
    connect(titles, &QHeaderView::sectionClicked, this, &DBGrid::titleClicked);
    setupFilterEdit();
    connect(verticalScrollBar(), &QScrollBar::sliderMoved, this, [this](int value) {
        // The record under the top edge while the thumb is dragged.
        if (options.testFlag(eoShowRecNo) && hasOpenResult())
            QToolTip::showText(QCursor::pos(), recordTip(value), this);
    });
    rebuildLayout();
}

DBGrid::~DBGrid() = default;

void DBGrid::setDataSource(DataSource *value)
{
    if (source == value)
        return;
    if (source)
        disconnect(source, nullptr, this, nullptr);
    source = value;
    if (source) {
        connect(source, &DataSource::dataSetChanged, this, &DBGrid::dataSetChanged);
        connect(source, &DataSource::currentChanged, this, &DBGrid::recordChanged);
        // A data source that goes away takes its result off the grid.
        connect(source, &QObject::destroyed, this, [this] { rebuildLayout(); });
    }
    rebuildLayout();
}

bool DBGrid::hasOpenResult() const
{
    return model->isOpen();
}

void DBGrid::clearColumns()
{
    rebuildLayout();
}

void DBGrid::setExOptions(GridExOptions value)
{
    options = value;
    rebuildLayout();
}

void DBGrid::setExOptionsDirect(GridExOptions value)
{
    options = value;
    viewport()->update();
    titles->viewport()->update();
    indicator->viewport()->update();
}

int DBGrid::cellWidth(int column) const
{
    return titles->sectionSize(column) - kGridLineWidth;
}

void DBGrid::setCellWidth(int column, int width)
{
    titles->resizeSection(column, std::max(width, 0) + kGridLineWidth);
}

int DBGrid::indicatorWidth() const
{
    return indicator->width() - kGridLineWidth;
}

int DBGrid::titleRowHeight() const
{
    return titles->height();
}

int DBGrid::shownRowCount() const
{
    if (!hasOpenResult())
        return 0;
    return std::min(model->rowCount(), viewport()->height() / kRowHeight);
}

int DBGrid::defaultCellWidth(int column) const
{
    const FieldDef &field = model->result()->field(column);
    const int data = defaultChars(field) * fontMetrics().horizontalAdvance(QLatin1Char('0')) + 4;
    const int title = titles->fontMetrics().horizontalAdvance(field.name) + 4;
    return std::max(data, title);
}

void DBGrid::dataSetChanged()
{
    rebuildLayout();
}

QString DBGrid::recordTip(int topRow) const
{
    const ShownPosition top = model->positionOf(GridRow(topRow));
    return QStringLiteral("rec. %1 of %2").arg(top.value() + 1).arg(model->shownTotal());
}

void DBGrid::recordChanged(qint64 recNo)
{
    if (followingDataSet || !hasOpenResult() || recNo < 0 || recNo >= model->recordCount())
        return;
    const RecordNo record(recNo);
    if (model->isWindowed() && (!model->rowOf(record) || model->nearMovableEdge(record)))
        moveWindow(record);
    const std::optional<GridRow> shown = model->rowOf(record); // none for a record the filter leaves out
    if (!shown || shown->value() == currentIndex().row())
        return;
    followingDataSet = true;
    setCurrentIndex(model->cell(*shown, std::max(currentIndex().column(), 0)));
    followingDataSet = false;
}

void DBGrid::moveWindow(RecordNo record)
{
    const int column = std::max(currentIndex().column(), 0);
    followingDataSet = true;
    model->centreOn(record);
    if (const std::optional<GridRow> row = model->rowOf(record))
        setCurrentIndex(model->cell(*row, column));
    followingDataSet = false;
    scrollTo(currentIndex());
}

QModelIndex DBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // Ctrl+Home and Ctrl+End go to the first and last record, not to the
    // edge of a window on a very large result.
    if (model->isWindowed() && (modifiers & Qt::ControlModifier)
        && (action == MoveHome || action == MoveEnd)) {
        const RecordNo record = action == MoveHome ? model->firstShownRecord() : model->lastShownRecord();
        const int column = std::max(currentIndex().column(), 0);
        model->centreOn(record);
        const std::optional<GridRow> row = model->rowOf(record);
        return row ? model->cell(*row, column) : QModelIndex();
    }
    return QTableView::moveCursor(action, modifiers);
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    indicator->viewport()->update();
    if (current.isValid())
        lastCurrentColumn = current.column();
    if (followingDataSet || !current.isValid() || !source || !source->dataSet())
        return;
    DataSet *ds = source->dataSet();
    const RecordNo record = model->recordOf(ResultModel::gridRow(current));
    if (model->nearMovableEdge(record)) {
        // Not from inside Qt's selection handling: the window moves once
        // that is done, so the records beyond its edge come within reach.
        QTimer::singleShot(0, this, [this] {
            if (!currentIndex().isValid())
                return;
            const RecordNo now = model->recordOf(ResultModel::gridRow(currentIndex()));
            if (model->nearMovableEdge(now))
                moveWindow(now);
        });
    }
    if (ds->recNo() == record.value())
        return;
    followingDataSet = true;
    try {
        ds->setRecNo(record.value());
    } catch (...) {
        // Called from Qt's selection handling: nothing may escape, and the
        // view's own current row is the best there is to show.
    }
    followingDataSet = false;
}

void DBGrid::rebuildLayout()
{
    DataSet *ds = source ? source->dataSet() : nullptr;
    RecordsetHandle handle = ds && ds->active() ? ds->recordset() : RecordsetHandle();
    closeFilterEdit();
    delegate->clearPictures();
    model->setResult(handle);
    filters.assign(std::size_t(model->columnCount()), QString());
    resetSections();
    filterBarInLayout = options.testFlag(eoShowFilterBar);

    fitting = true;
    for (int c = 0; c < model->columnCount(); ++c)
        setCellWidth(c, defaultCellWidth(c));
    fitting = false;

    setHorizontalPolicy(options.testFlag(eoAutoWidth) ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (ds && hasOpenResult() && ds->recNo() >= 0 && ds->recNo() < model->recordCount()) {
        const RecordNo record(ds->recNo());
        followingDataSet = true;
        if (!model->rowOf(record))
            model->centreOn(record);
        const std::optional<GridRow> row = model->rowOf(record);
        setCurrentIndex(row ? model->cell(*row, 0) : QModelIndex());
        followingDataSet = false;
    } else if (hasOpenResult() && model->rowCount() > 0 && model->columnCount() > 0) {
        setCurrentIndex(model->index(0, 0));
    }
    updateIndicatorWidth();
    updateTitleHeight();
    QTableView::updateGeometries();
    fitColumns();
    lastShownRows = shownRowCount();
    lastColumns = model->columnCount();
    viewport()->update();
}

bool DBGrid::fitColumns()
{
    if (fitting || !options.testFlag(eoAutoWidth) || model->columnCount() == 0)
        return false;
    fitting = true;
    setHorizontalPolicy(Qt::ScrollBarAlwaysOff);

    const QFontMetrics titleMetrics = titles->fontMetrics();
    const QFontMetrics cellMetrics = fontMetrics();
    const int row = currentIndex().row();
    std::vector<AutoWidthColumn> wanted;
    int shownColumns = 0;
    for (int c = 0; c < model->columnCount(); ++c) {
        AutoWidthColumn w;
        if (titles->isSectionHidden(c)) {
            wanted.push_back(w); // a hidden column keeps width 0 and takes no line
            continue;
        }
        ++shownColumns;
        w.titleWordWidth = titleMetrics.horizontalAdvance(longestTitleWord(model->title(c)));
        if (row >= 0) {
            const bool checkBox = model->kind(c) == FieldKind::Boolean && options.testFlag(eoBooleanAsCheckBox);
            w.valueWidth = checkBox ? 2 : cellMetrics.horizontalAdvance(model->displayText(GridRow(row), c));
        }
        wanted.push_back(w);
    }
    const QScrollBar *vbar = verticalScrollBar();
    const int vbarWidth = vbar->isVisibleTo(this) ? vbar->width() : 0;
    const int space = autoWidthSpace(width(), frameWidth(), kGridLineWidth, shownColumns, vbarWidth,
                                     indicatorWidth());
    const std::vector<int> widths = autoWidths(wanted, space);
    for (int c = 0; c < int(widths.size()); ++c)
        if (!titles->isSectionHidden(c))
            setCellWidth(c, widths[c]);
    fitting = false;
    updateTitleHeight();
    return true;
}

void DBGrid::setHorizontalPolicy(Qt::ScrollBarPolicy policy)
{
    // Setting a policy lays out the scroll area again even when unchanged.
    if (horizontalScrollBarPolicy() != policy)
        setHorizontalScrollBarPolicy(policy);
}

void DBGrid::columnResized()
{
    if (fitting)
        return;
    // A width the user dragged is fitted back at once while autowidth is on;
    // fitting updates the title height itself.
    if (!fitColumns())
        updateTitleHeight();
}

void DBGrid::updateTitleHeight()
{
    int text = titles->fontMetrics().height();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (titles->isSectionHidden(c))
            continue;
        const QRect cell(0, 0, titles->sectionSize(c), 10000);
        const GridColumn *look = model->look(c);
        const QFontMetrics metrics = look ? QFontMetrics(look->titleFont) : titles->fontMetrics();
        const QRect bounds = metrics.boundingRect(TitleHeader::textRect(cell), titles->textFlags(), model->title(c));
        text = std::max(text, bounds.height());
    }
    const int height = text + kTitlePadding + (filterBarInLayout ? kFilterBarHeight : 0);
    if (titles->height() != height || titles->minimumHeight() != height)
        titles->setFixedHeight(height);
}

void DBGrid::updateIndicatorWidth()
{
    int width = kIndicatorWidth;
    if (options.testFlag(eoRowNumber)) {
        // Room for the numbers of as many rows as the window can show.
        const int rows = std::max(1, (height() - titles->height()) / kRowHeight + 1);
        width += indicator->fontMetrics().horizontalAdvance(QString(QString::number(rows).size(), QLatin1Char('0')))
               + 2;
    }
    if (indicator->width() != width + kGridLineWidth)
        indicator->setFixedWidth(width + kGridLineWidth);
}

void DBGrid::checkShape()
{
    const int rows = shownRowCount();
    const int columns = model->columnCount();
    if (rows == lastShownRows && columns == lastColumns)
        return;
    lastShownRows = rows;
    lastColumns = columns;
    fitColumns();
}

void DBGrid::updateGeometries()
{
    updateIndicatorWidth();
    QTableView::updateGeometries();
    if (!fitting)
        checkShape();
}

void DBGrid::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (hasOpenResult())
        return;
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("<No data to display>"));
}

void DBGrid::wheelEvent(QWheelEvent *event)
{
    event->accept();
    if (!hasOpenResult() || model->rowCount() == 0)
        return;
    // One record per wheel step; high-resolution wheels add up to a step.
    wheelRemainder += event->angleDelta().y();
    const int steps = wheelRemainder / 120;
    wheelRemainder -= steps * 120;
    if (steps == 0)
        return;
    const int row = std::clamp(currentIndex().row() - steps, 0, model->rowCount() - 1);
    setCurrentIndex(model->index(row, std::max(currentIndex().column(), 0)));
    scrollTo(currentIndex());
}
