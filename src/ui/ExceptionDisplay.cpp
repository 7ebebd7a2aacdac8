/*
 * Runs a handler and turns whatever it throws into a modal error box, whose text may gain a
 * closing full stop on the way.
 */
#include "ui/ExceptionDisplay.h"

#include "ui/ApplicationTitle.h"
#include "dataaccess/Errors.h"

#include <QApplication>
#include <QMessageBox>

QString exceptionDisplayText(const QString &message)
{
    // The codes decide: a final digit gains a full stop, while "!" (33) lies below "." (46) and
    // gains none.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void showException(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, applicationTitle(), exceptionDisplayText(message), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ExceptionBox"));
    box.exec();
}

void guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const Exception &e) {
        showException(e.message());
    } catch (...) {
        // Not one of ours: nothing in it is meant for the user.
        showException(QString());
    }
}
