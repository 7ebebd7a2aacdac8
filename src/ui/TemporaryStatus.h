#pragma once

#include <QLineEdit>
#include <QString>

// Progress shown in a status field while a long task runs; the text from
// before comes back when the task ends, for the task's handler to replace
// it as it would without the progress.
class TemporaryStatus
{
public:
    explicit TemporaryStatus(QLineEdit *status) : status(status), before(status->text()) {}
    ~TemporaryStatus() { put(before); }
    TemporaryStatus(const TemporaryStatus &) = delete;
    TemporaryStatus &operator=(const TemporaryStatus &) = delete;

    void show(const QString &text)
    {
        if (text != status->text())
            put(text);
    }

private:
    void put(const QString &text)
    {
        status->setText(text);
        status->setCursorPosition(0);
    }

    QLineEdit *status;
    QString before;
};
