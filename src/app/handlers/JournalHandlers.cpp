// The session journal's hooks in the window: what a session that ended
// unexpectedly left is brought back at construction; the text and the
// history go to the journal as they change; a normal close removes it.
#include "app/frmMainU.h"
#include "editor/EditorText.h"
#include "editor/SessionJournal.h"

#include <QDateTime>
#include <QLineEdit>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

namespace {
// A change of the text reaches the journal at most this long after it.
constexpr int JournalDelayMs = 1000;

QString recoveredMessage(const Journal::State &state)
{
    const QDateTime ended = QDateTime::fromMSecsSinceEpoch(state.lastChange);
    QString at = ended.toString(QStringLiteral("HH:mm"));
    if (ended.date() != QDate::currentDate())
        at += QStringLiteral(" on ") + ended.toString(QStringLiteral("yyyy-MM-dd"));
    const qsizetype n = state.history.size();
    return QStringLiteral("The text and %1 %2 of a session that ended unexpectedly at %3 were recovered.")
        .arg(n)
        .arg(n == 1 ? QStringLiteral("command") : QStringLiteral("commands"), at);
}
}

void TfrmMain::startJournal()
{
    if (journalSwitchedOff())
        return;
    JournalStart start = openSessionJournal(journalFolder());
    journal = std::move(start.journal);

    QStringList notes;
    if (start.recovered) {
        setEditorLines(mmSQLText, fileLines(start.recovered->text));
        moveCaretToEnd(mmSQLText);
        CommandHistory = start.recovered->history;
        HistoryIndex = int(CommandHistory.size());
        notes << recoveredMessage(*start.recovered);
    }
    for (const QString &aside : std::as_const(start.setAside))
        notes << QStringLiteral("A damaged session journal was set aside as %1.").arg(aside);
    if (!journal)
        notes << QStringLiteral("This session is not journalled: %1.").arg(start.notJournalled);
    if (!notes.isEmpty()) {
        StatusBar->setText(notes.join(QLatin1Char(' ')));
        StatusBar->setCursorPosition(0);
    }
    if (!journal)
        return;

    // Not restarted by later changes: while the user types, the text is
    // written once a second, not only after a pause.
    journalTimer = new QTimer(this);
    journalTimer->setSingleShot(true);
    journalTimer->setInterval(JournalDelayMs);
    connect(journalTimer, &QTimer::timeout, this, [this] { journalText(); });
    connect(mmSQLText, &QsciScintilla::textChanged, this, [this] {
        if (!journalTimer->isActive())
            journalTimer->start();
    });
}

void TfrmMain::journalText()
{
    if (!journal)
        return;
    journal->noteText(editorBytes(mmSQLText));
    // A write that failed (a full disk, say) is told once, here where no
    // run's status follows at once to cover it.
    if (const QString failure = journal->failure(); !failure.isEmpty() && !journalFailureShown) {
        journalFailureShown = true;
        StatusBar->setText(QStringLiteral("This session is no longer journalled: %1.").arg(failure));
        StatusBar->setCursorPosition(0);
    }
}

void TfrmMain::journalRun()
{
    if (!journal)
        return;
    journal->noteRun(CommandHistory.last());
}

void TfrmMain::endJournal()
{
    if (journalTimer)
        journalTimer->stop();
    if (journal)
        journal->remove();
    journal.reset();
}
