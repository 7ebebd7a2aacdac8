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

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    FieldKind kind(int col) const { return rs->field(col).kind; }
    QString title(int col) const { return rs->field(col).name; }
    // The cell as one line of text, as the grid shows it when it draws no
    // symbol: long values are cut, line breaks and tabs become spaces,
    // binary values show their kind, booleans "True"/"False".
    QString displayText(int row, int col) const;
    // True for a boolean cell whose text reads as true.
    bool boolValue(int row, int col) const;

private:
    RecordsetHandle rs;
};

bool isNumericKind(FieldKind kind);
bool isMemoKind(FieldKind kind);
