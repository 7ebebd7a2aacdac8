// Running the editor's command: the one handler every way of running SQL
// ends in, and the connection's will-execute notification.
#include "app/frmMainU.h"
#include "dataaccess/Connection.h"
#include "dataaccess/DriverStopped.h"
#include "dataaccess/Errors.h"
#include "dataaccess/Session.h"
#include "editor/EditorText.h"
#include "dataaccess/Blanks.h"
#include "execution/CommandText.h"
#include "execution/WaitCursor.h"
#include "grid/DBGrid.h"

#include <QCheckBox>
#include <QScopeGuard>
#include <QLineEdit>
#include <QPushButton>
#include <Qsci/qsciscintilla.h>
#include <utility>

namespace {
void showStatus(QLineEdit *status, const QString &text)
{
    // The same text again (each insert of a script) is not laid out again;
    // the cursor still goes to its start, which drops a selection.
    if (status->text() != text)
        status->setText(text);
    status->setCursorPosition(0);
}

// The auto-refresh re-runs only a query: the stored text, lower-cased and
// without leading blanks, must begin with "select".
bool beginsWithSelect(const QString &text)
{
    return trimBlanksLeft(text.toLower()).startsWith(QStringLiteral("select"));
}
}

void TfrmMain::btRunSQLClick()
{
    if (closed)
        return;
    // The values of the command's markers come first: Esc in their dialog
    // runs nothing and leaves everything as it was.
    runNotAsked = false;
    const QString commandText = PrepareCommandText(fileLines(editorText(mmSQLText)), Dialect);
    const std::optional<GivenValues> given = valuesForRun(commandText);
    if (!given) {
        runNotAsked = true;
        showStatus(StatusBar, QStringLiteral("Not run: no values were given for its parameters"));
        return;
    }
    const bool script = runValuesFrom == ValuesFrom::Script;
    const RunParameters::Resolved values
        = parameters.resolve(commandText, *given, !isSqliteDataSource(LastDataSource), script ? scriptPositionals : 0);
    if (script)
        scriptPositionals += values.positionals;
    runValuesShown = values.shownValues;
    StatusBarTag = 0;
    runError.reset();
    ADOConnection1->forgetNotes();
    if (!sessionClock.isValid())
        sessionClock.start();
    const qint64 started = sessionClock.elapsed();

    // Preparation. A failure before the new text reaches the command ends the
    // run, so the command's previous text (a DELETE, say) never runs again by
    // accident; a later failure is reported and the new text still runs.
    bool commandSet = false;
    QString text; // the editor text: one copy serves the history, the log and the query list
    // Shown again should an ODBC driver's host die under the run: nothing
    // of the run came, and the user keeps what was on screen. (The embedded
    // SQLite has no host; its result goes at once, as ever.)
    RecordsetHandle shownBefore = isSqliteDataSource(LastDataSource) ? nullptr : ADODataSet1->recordset();
    try {
        ADODataSet1->close();
        ADODataSet1->setConnection(ADOConnection1);
        DataSource1->setDataSet(ADODataSet1);
        Grid->setDataSource(DataSource1);
        text = editorText(mmSQLText);
        // A statement run again shares the copy its last run keeps.
        if (!CommandHistory.isEmpty() && CommandHistory.last() == text)
            text = CommandHistory.last();
        edtLast->setText(values.shown);
        edtLast->setCursorPosition(0);
        ADOCommand1->setCommandText(values.text);
        ADOCommand1->setParameters(values.params);
        commandSet = true;
        CommandHistory.append(text);
        HistoryIndex = int(CommandHistory.size());
        if (values.any)
            journalParameters();
        journalRun();
    } catch (const std::exception &e) {
        runError = errorMessage(e);
        showStatus(StatusBar, *runError);
        if (!commandSet) {
            outputRun(text, started);
            return;
        }
    }

    // Execution.
    try {
        WaitCursor busy;
        // Rows shown while they came go again when the run fails.
        const struct CloseArrival {
            DataSet *rows;
            ~CloseArrival() { rows->closeArrival(); }
        } arrival{ADODataSet1};
        RecordsetHandle handle = ADOCommand1->execute();
        ADODataSet1->setRecordset(std::move(handle));
        showStatus(StatusBar, QStringLiteral("Command was carried out. RecordSet was returned."));
        StatusBarTag = 1;
        LogQuery(text);
        if (cbxAutoSize->isChecked())
            AutoSizeGrid(Grid);
        RecordsetCommands.append(text);
        if (values.any)
            queryValues.insert(commandText, values.used);
        else
            queryValues.remove(commandText);
    } catch (const ENoRecordset &) {
        // The statement ran and produced no rows.
        showStatus(StatusBar, QStringLiteral("Command was carried out."));
        LogQuery(text);
    } catch (const EDatabaseError &e) {
        outputRun(text, started, &e.message());
        throw Exception(e.message());
    } catch (const EDriverStopped &e) {
        if (shownBefore)
            ADODataSet1->setRecordset(std::move(shownBefore));
        runError = e.message();
        showStatus(StatusBar, *runError);
        outputRun(text, started);
        return;
    } catch (const std::exception &e) {
        runError = errorMessage(e);
        showStatus(StatusBar, *runError);
        outputRun(text, started);
        return;
    }
    // Before a re-run, which has an entry of its own.
    outputRun(text, started);

    // Auto-refresh: after a statement without rows, show the latest query's
    // fresh rows. One level only, so a re-run never starts another.
    if (cbxShowRecordSet->isChecked() && StatusBarTag == 0 && !RecordsetCommands.isEmpty() && runDepth == 0) {
        setEditorText(mmSQLText, RecordsetCommands.last());
        if (beginsWithSelect(editorText(mmSQLText))) {
            ++runDepth;
            struct Unnest {
                int &depth;
                ~Unnest() { --depth; }
            } unnest{runDepth};
            const ValuesFrom from = std::exchange(runValuesFrom, ValuesFrom::LastRun);
            const auto restore = qScopeGuard([&] { runValuesFrom = from; });
            click(btRunSQL);
        }
    }

    clearEditor(mmSQLText);
}

void TfrmMain::ADOConnection1WillExecute(const QString &)
{
    Grid->clearColumns();
}
