// The window's side of automatic column widths: the check box switches the
// grid's option off, a run with a result or a resize switches it on.
#include "app/frmMainU.h"
#include "dataaccess/Connection.h"
#include "grid/DBGrid.h"

#include <QCheckBox>

void TfrmMain::AutoSizeGrid(DBGrid *grid)
{
    // Included directly: the grid fits its columns at its next layout change.
    if (StatusBarTag == 1 && grid)
        grid->setExOptionsDirect(grid->exOptions() | eoAutoWidth);
}

void TfrmMain::cbxAutoSizeClick()
{
    // Checking does nothing now; the next run with a result switches it on.
    if (!cbxAutoSize->isChecked())
        Grid->setExOptionsDirect(Grid->exOptions() & ~GridExOptions(eoAutoWidth));
}

void TfrmMain::FormResize()
{
    try {
        if (cbxAutoSize->isChecked())
            AutoSizeGrid(Grid);
    } catch (...) {
        // A resize never reports errors.
    }
}
