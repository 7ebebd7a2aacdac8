#include "ui/DialogPopups.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>

namespace {
// True when `popup` is `dialog`'s: a completion list of one of its fields
// (such a list has no parent), or a window whose parents lead to the dialog.
bool belongsTo(const QWidget *popup, const QDialog *dialog)
{
    for (const QCompleter *completer : dialog->findChildren<QCompleter *>())
        if (completer->popup() == popup)
            return true;
    for (const QWidget *w = popup->parentWidget(); w; w = w->parentWidget())
        if (w == dialog)
            return true;
    return false;
}
}

void closePopupsOnFinish(QDialog *dialog)
{
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->windowType() == Qt::Popup && top->isVisible() && belongsTo(top, dialog))
                top->hide();
    });
}
