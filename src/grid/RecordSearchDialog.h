#pragma once

#include "grid/RecordSearch.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class DataSource;
class DBGrid;

// The record search dialog: asks for a value, where to look and how to
// compare, remembers the choices while the program runs, and moves the
// grid's current record to the first match.
class RecordSearchDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RecordSearchDialog(DBGrid *grid, QWidget *parent = nullptr);

    void setDataSource(DataSource *source) { data = source; }
    DataSource *dataSource() const { return data; }

    // Runs the search on the grid's records: raises EDatabaseError while no
    // dataset is linked; otherwise shows the dialog and, on OK, searches.
    void execute();

    // The choices confirmed last, with which the next search starts.
    struct Choices {
        QString value;
        bool allFields = true;
        QString field;       // empty: the first field of the list
        int fieldIndex = -1; // which field of that name, by its place in the result
        bool caseSensitive = false;
        SearchMode mode = SearchMode::Beginning;
        bool fromCurrent = false;
    };
    const Choices &choices() const { return remembered; }

    QLineEdit *edtValue;
    QRadioButton *rbInField, *rbAllFields;
    QComboBox *cbxField;
    QCheckBox *cbCaseSensitive;
    QComboBox *cbxMode;
    QRadioButton *rbFromFirst, *rbFromCurrent;
    QPushButton *btnOK, *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The entry of the field list to start with.
    int rememberedEntry() const;

    QPointer<DataSource> data;
    DBGrid *grid;
    Choices remembered;
};
