// Built with the data-access layer's settings by the layering tests: as it
// stands it builds; with any Qt GUI or Widgets include it must not.
#include "dataaccess/Connection.h"

#if defined(PROBE_WIDGET)
#include <QWidget>
#elif defined(PROBE_QUALIFIED_WIDGET)
#include <QtWidgets/QWidget>
#elif defined(PROBE_GUI)
#include <QtGui/QColor>
#endif

int dataAccessProbe()
{
    return 0;
}
