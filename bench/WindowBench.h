#pragma once

// What the benchmarks that drive the real window share: a watch for the
// grid's first paint with rows, and a connection made as the dialog would
// make it, without the dialog.
#include "app/frmMainU.h"
#include "dataaccess/Connection.h"
#include "grid/DBGrid.h"
#include "grid/ResultModel.h"

#include <QEvent>
#include <QObject>
#include <QString>
#include <QWidget>

// Notes each paint of the grid's viewport while the grid has rows to show.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(DBGrid *grid) : grid(grid) { grid->viewport()->installEventFilter(this); }
    bool painted = false;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && grid->resultModel()->rowCount() > 0)
            painted = true;
        return false;
    }

private:
    DBGrid *grid;
};

// Connects the window to `dataSource` with an empty user and password.
inline void connectWindow(TfrmMain &w, const QString &dataSource)
{
    w.ADOConnection1->setConnectionString(
        QStringLiteral("Provider=MSDAORA.1;Persist Security Info=False;User ID=;Password=;Data Source=") + dataSource);
    w.ADOConnection1->setConnected(true);
}
