#pragma once

#include "dataaccess/Connection.h"

#include <QAbstractTableModel>

// Presents a fetched result to the grid, read-only: one column per field in
// the result's order, titled with the field's name. Cells are decoded only
// when the view asks for them; nothing of the result is copied.
class ResultModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ResultModel(QObject *parent = nullptr);

    // Shows `handle` (null: no result open) and resets the views. The model
    // shares ownership so a view never paints from a released result.
    void setResult(RecordsetHandle handle);
    const ResultSet *result() const { return rs.get(); }
    bool isOpen() const { return bool(rs); }

    // Qt measures a view's rows in int pixels: at 17 pixels a row that holds
    // about 126 million rows. A larger result is shown through a window of
    // at most this many rows, which moves to wherever the current record
    // goes. Model rows are then window rows; the result's own are records.
    static constexpr int kMaxShownRows = 120'000'000;
    void setMaxShownRows(int rows) { maxShown = rows; } // smaller windows for tests
    int maxShownRows() const { return maxShown; }
    bool isWindowed() const { return rs && rs->recordCount() > maxShown; }
    std::int64_t recordCount() const { return rs ? rs->recordCount() : 0; }
    std::int64_t recordOf(int row) const { return firstRecord + row; }
    // The row that shows `record`, or -1 when it is outside the window.
    int rowOf(std::int64_t record) const;
    // True when `record` is near an edge of the window that could move.
    bool nearMovableEdge(std::int64_t record) const;
    // Centres the window on `record` as far as the result allows and resets
    // the views; does nothing for a result that fits whole.
    void centreOn(std::int64_t record);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    FieldKind kind(int col) const { return rs->field(col).kind; }
    QString title(int col) const { return rs->field(col).name; }
    // The cell in model row `row` as one line of text, as the grid shows it
    // when it draws no symbol: long values are cut, line breaks and tabs become spaces,
    // binary values show their kind, booleans "True"/"False".
    QString displayText(int row, int col) const;
    // True for a boolean cell whose text reads as true.
    bool boolValue(int row, int col) const;

private:
    RecordsetHandle rs;
    std::int64_t firstRecord = 0;
    int maxShown = kMaxShownRows;
};

bool isNumericKind(FieldKind kind);
bool isMemoKind(FieldKind kind);
