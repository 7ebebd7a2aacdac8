// The session journal's hooks in the window: what a session that ended
// unexpectedly left is brought back at construction; the text and the
// history go to the journal as they change; a normal close removes it.
#include "app/frmMainU.h"
#include "editor/EditRecorder.h"
#include "editor/EditorText.h"
#include "journal/SessionJournal.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>
#include <Qsci/qsciscintilla.h>
#include <functional>

namespace {
// A change of the text is handed to the journal at most this long after
// it: a quarter of the second the journal promises, so that a late timer
// and the writing of a large text afresh fit in the rest.
constexpr int JournalDelayMs = 250;

// Calls `beforeKey` before the editor takes a key: by then every change the
// keys before it made is whole. A large text's keys can take longer than
// the user's pace, and Qt then delivers the queued ones back to back, with
// neither a timer nor a posted call between them.
class KeyWatch : public QObject
{
public:
    KeyWatch(QWidget *editor, std::function<void()> beforeKey) : QObject(editor), beforeKey(std::move(beforeKey))
    {
        editor->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod)
            beforeKey();
        return false;
    }

private:
    std::function<void()> beforeKey;
};

QString plural(qsizetype n, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

QString recoveredMessage(const Journal::State &state)
{
    const QDateTime ended = QDateTime::fromMSecsSinceEpoch(state.lastChange);
    QString at = ended.toString(QStringLiteral("HH:mm"));
    if (ended.date() != QDate::currentDate())
        at += QStringLiteral(" on ") + ended.toString(QStringLiteral("yyyy-MM-dd"));
    const QString commands = plural(state.history.size(), QStringLiteral("command"), QStringLiteral("commands"));
    if (!state.script && !state.fileName.isEmpty())
        return QStringLiteral("The text of \"%1\" and %2 of a session that ended unexpectedly at %3 were recovered.")
            .arg(QDir::toNativeSeparators(state.fileName), commands, at);
    if (!state.script)
        return QStringLiteral("The text and %1 of a session that ended unexpectedly at %2 were recovered.")
            .arg(commands, at);
    // The statement that was running may or may not have finished.
    return QStringLiteral("The script and %1 of a session that ended unexpectedly at %2 were recovered; it had "
                          "started %3 of its %4.")
        .arg(commands, at)
        .arg(qMin(state.script->started, state.script->statements))
        .arg(plural(state.script->statements, QStringLiteral("statement"), QStringLiteral("statements")));
}

// Whether the editor's document is `utf8`, byte for byte.
bool holds(QsciScintilla *editor, const QByteArray &utf8)
{
    if (editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) != utf8.size())
        return false;
    const auto *bytes
        = reinterpret_cast<const char *>(editor->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return std::equal(utf8.begin(), utf8.end(), bytes);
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
        // A script that was running comes back whole, not the statement it
        // had reached.
        const auto &script = start.recovered->script;
        setEditorLines(mmSQLText, fileLines(script ? script->text : start.recovered->text));
        moveCaretToEnd(mmSQLText);
        CommandHistory = start.recovered->history;
        // Not that file's text until saved there: Ctrl+S asks, starting at it.
        RecoveredFileName = script ? QString() : start.recovered->fileName;
        // The dialog offers again the values the session's runs last used.
        parameters.restoreValues(start.recovered->parameters);
        HistoryIndex = int(CommandHistory.size());
        notes << recoveredMessage(*start.recovered);
        if (start.recovered->damaged)
            notes << QStringLiteral("Part of that session could not be read.");
    }
    for (const QString &aside : std::as_const(start.setAside))
        notes << QStringLiteral("A damaged session journal was set aside as %1.").arg(aside);
    if (!journal)
        notes << QStringLiteral("This session is not journalled: %1.").arg(start.notJournalled);
    if (!notes.isEmpty()) {
        // Shown now, and again behind the start-up connect's message, which
        // would hide them otherwise.
        journalNotice = notes.join(QLatin1Char(' '));
        StatusBar->setText(journalNotice);
        StatusBar->setCursorPosition(0);
    }
    if (!journal)
        return;

    // The edits that follow go from the text the editor holds now.
    if (start.recovered && start.recovered->script)
        journal->noteScriptEnd(editorBytes(mmSQLText)); // this session runs no script yet
    else
        journal->startText(editorBytes(mmSQLText));
    journalEdits = new EditRecorder(mmSQLText);

    // Not restarted by later changes: while the user types, the edits are
    // written four times a second, not only after a pause.
    journalTimer = new QTimer(this);
    journalTimer->setSingleShot(true);
    journalTimer->setInterval(JournalDelayMs);
    connect(journalTimer, &QTimer::timeout, this, [this] { journalText(); });
    journalHandOver.start();
    connect(mmSQLText, &QsciScintilla::textChanged, this, [this] {
        if (!journalTimer->isActive()) {
            journalTimer->start();
        } else if (journalHandOver.hasExpired(JournalDelayMs) && !journalHandOverPosted) {
            // A large text's own work can hold the timer back for seconds.
            // Posted, not called: the editor is in the middle of a change.
            journalHandOverPosted = true;
            QMetaObject::invokeMethod(
                this, [this] { journalText(); }, Qt::QueuedConnection);
        }
    });
    new KeyWatch(mmSQLText, [this] {
        if (journalHandOver.hasExpired(JournalDelayMs) && !journalEdits->isEmpty())
            journalText();
    });
}

void TfrmMain::journalText()
{
    if (!journal)
        return;
    journalHandOver.start();
    journalHandOverPosted = false;
    Journal::Edits edits = journalEdits->take();
    const bool handedOver = !edits.isEmpty();
    journal->noteEdits(std::move(edits));
    // A write that failed (a full disk, say) is told once, here where no
    // run's status follows at once to cover it.
    if (const QString failure = journal->failure(); !failure.isEmpty()) {
        if (!journalFailureShown) {
            journalFailureShown = true;
            StatusBar->setText(QStringLiteral("This session is no longer journalled: %1.").arg(failure));
            StatusBar->setCursorPosition(0);
        }
    } else if ((handedOver || journal->writing()) && !journalTimer->isActive()) {
        journalTimer->start(); // another look, once what was handed over is written
    }
}

void TfrmMain::journalParameters()
{
    if (journal)
        journal->noteParameters(parameters.savedValues());
}

void TfrmMain::journalRun()
{
    if (!journal)
        return;
    // The run's record carries the whole text: the edits before it are in it.
    journalEdits->clear();
    const QByteArray utf8 = CommandHistory.last().toUtf8();
    journal->noteRun(utf8);
    // The history holds CR LF for every line break; the edits that follow
    // must go from the document's own bytes.
    if (!holds(mmSQLText, utf8))
        journal->startText(editorBytes(mmSQLText));
}

void TfrmMain::journalScript(const QString &text, int statements)
{
    if (journal)
        journal->noteScript(text.toUtf8(), statements);
}

void TfrmMain::journalScriptEnd()
{
    if (!journal)
        return;
    journalEdits->clear();
    journal->noteScriptEnd(editorBytes(mmSQLText));
}

void TfrmMain::journalFileName()
{
    if (!journal)
        return;
    journal->noteEdits(journalEdits->take()); // the file's text goes first
    journal->noteFileName(SqlFileName);
}

void TfrmMain::showJournalNotice()
{
    if (journalNotice.isEmpty())
        return;
    StatusBar->setText(StatusBar->text() + QStringLiteral(". ") + journalNotice);
    StatusBar->setCursorPosition(0);
    journalNotice.clear();
}

void TfrmMain::endJournal()
{
    if (journalTimer)
        journalTimer->stop();
    if (journal)
        journal->remove();
    journal.reset();
}
