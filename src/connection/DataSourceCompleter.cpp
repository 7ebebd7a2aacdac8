#include "connection/DataSourceCompleter.h"

#include "dataaccess/OdbcDataSources.h"

#include <QCompleter>
#include <QLineEdit>

void offerDataSourceNames(QLineEdit *edit)
{
    auto *completer = new QCompleter(odbcDataSourceNames(), edit);
    completer->setObjectName(QStringLiteral("DataSourceCompleter"));
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // A popup, not inline completion: what is typed stays as typed until a
    // name is chosen.
    completer->setCompletionMode(QCompleter::PopupCompletion);
    edit->setCompleter(completer);
}
