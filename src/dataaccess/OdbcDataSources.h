#pragma once

#include <QStringList>

// The names of the data sources that the driver manager knows, user and
// system ones (odbc.ini, SQLDataSources), sorted without regard to case and
// each once. Empty when there are none or the driver manager fails: the
// list is only a help for typing, so no error is raised.
QStringList odbcDataSourceNames();
