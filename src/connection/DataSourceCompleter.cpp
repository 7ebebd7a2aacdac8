#include "connection/DataSourceCompleter.h"

#include "dataaccess/OdbcDataSources.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Enter while the completions show but none is chosen does what Enter does
// in the field itself (the dialog's OK), instead of only closing the popup.
class EnterWithoutChoice : public QObject
{
public:
    EnterWithoutChoice(QCompleter *completer, QLineEdit *edit) : QObject(completer), completer(completer), edit(edit) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || watched != completer->popup())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || completer->popup()->currentIndex().isValid())
            return false;
        completer->popup()->hide();
        QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
        QCoreApplication::sendEvent(edit, &again);
        return true;
    }

private:
    QCompleter *completer;
    QLineEdit *edit;
};

} // namespace

void offerDataSourceNames(QLineEdit *edit)
{
    auto *completer = new QCompleter(odbcDataSourceNames(), edit);
    completer->setObjectName(QStringLiteral("DataSourceCompleter"));
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // A popup, not inline completion: what is typed stays as typed until a
    // name is chosen.
    completer->setCompletionMode(QCompleter::PopupCompletion);
    edit->setCompleter(completer);
    // Installed after the completer's own filter on its popup, so it sees
    // the key first.
    completer->popup()->installEventFilter(new EnterWithoutChoice(completer, edit));
}
