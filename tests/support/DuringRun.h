#pragma once

#include "app/frmMainU.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStringList>
#include <functional>

// Every text the status field shows, with the milliseconds since the
// watch began.
class StatusWatch : public QObject
{
public:
    explicit StatusWatch(QLineEdit *status)
    {
        clock.start();
        connect(status, &QLineEdit::textChanged, this, [this](const QString &text) {
            texts << text;
            times << clock.elapsed();
        });
    }
    // When the status first showed `text` (-1: never).
    qint64 firstShown(const QString &text) const
    {
        const qsizetype i = texts.indexOf(text);
        return i < 0 ? -1 : times[i];
    }
    QStringList texts;
    QList<qint64> times;
    QElapsedTimer clock;
};

// The running text that a long run shows in the status field.
inline bool isRunningStatus(const QString &text)
{
    static const QRegularExpression running(QStringLiteral(
        R"(^(Running\.\.\. |Fetching\.\.\. \d{1,3}(,\d{3})* rows?(, \d+\.\d [KMGT]iB on disk)? )\(Esc cancels\)$)"));
    return running.match(text).hasMatch();
}

// Acts from inside a run that has lasted long enough to show its running
// text: once the status field has been painted with a text that matches
// `when`, `action` is queued, so it runs from the run's waiting loop as the
// key or click of a user who saw that text would arrive.
class DuringRun : public QObject
{
public:
    DuringRun(TfrmMain *w, std::function<void()> action, std::function<bool(const QString &)> when = isRunningStatus)
        : status(w->StatusBar), action(std::move(action)), when(std::move(when))
    {
        status->installEventFilter(this);
    }
    int actions = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !queued && when(status->text())) {
            queued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    action();
                    ++actions;
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QLineEdit *status;
    std::function<void()> action;
    std::function<bool(const QString &)> when;
    bool queued = false;
};
