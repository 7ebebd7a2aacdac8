/*
 * Builds a real, connected main window for tests to drive and reads back what it logged and shows.
 * Both constructors settle dbPath and logPath and end in connect(), which shows the window, logs
 * in through the dialog and only then swaps in a log with a fixed clock. run() acts on that
 * window, while logText() and the grid readers look at the outcome. A failed set-up ends the whole
 * process through qFatal.
 */
#include "support/RunWindow.h"

#include "connection/LogRecords.h"
#include "connection/SqlLog.h"
#include "connection/frmParametrsU.h"
#include "dataaccess/Connection.h"
#include "editor/EditorText.h"
#include "grid/DBGrid.h"
#include "grid/ResultModel.h"
#include "support/ModalWatcher.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <sqlite3.h>

namespace {
// Shared by the log being written and by logEntry(), so that expected and actual timestamps are
// formatted alike whatever the machine's locale.
const QLocale kLogLocale(QLocale::C);
}

QDateTime RunWindow::fixedTime()
{
    return QDateTime(QDate(2024, 3, 5), QTime(14, 7));
}

RunWindow::RunWindow(const QString &setupSql)
{
    dbPath = dir.filePath(QStringLiteral("run.db"));
    logPath = dir.filePath(QStringLiteral("run.log"));

    sqlite3 *db = nullptr;
    if (sqlite3_open(dbPath.toUtf8().constData(), &db) != SQLITE_OK
        || sqlite3_exec(db, setupSql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("fixture: %s", sqlite3_errmsg(db));
    sqlite3_close(db);
    connect({QStringLiteral("u"), QStringLiteral("p"), dbPath});
}

RunWindow::RunWindow(const Login &login)
{
    dbPath = login.dataSource;
    logPath = dir.filePath(QStringLiteral("run.log"));
    connect(login);
}

void RunWindow::connect(const Login &login)
{
    w = std::make_unique<TfrmMain>();
    // Has to come before the exposure wait, which runs the event loop and could let the timer
    // fire.
    w->StartUpTimer->stop();
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qFatal("window not exposed");

    // Connect the way the user does: the dialog, then no log file chosen.
    if (!connectThroughDialog(w.get(), login))
        qFatal("fixture: not connected: %s", qPrintable(w->StatusBar->text()));

    // Leaves an empty file behind, so that logText() can open it even before anything is logged.
    QFile(logPath).open(QIODevice::WriteOnly);
    auto log = std::make_unique<SqlLog>(&RunWindow::fixedTime, kLogLocale);
    log->open(logPath, login.userId, login.dataSource);
    w->replaceSqlLog(std::move(log));
}

bool RunWindow::connectThroughDialog(TfrmMain *window, const Login &login)
{
    // Set up before the click, because the modal dialog has to be answered while that click is
    // still running.
    ModalWatcher answer(
        [&login](QWidget *modal) {
            if (auto *dialog = qobject_cast<TfrmParametrs *>(modal)) {
                dialog->edtUserID->setText(login.userId);
                dialog->edtPassword->setText(login.password);
                dialog->edtDataSource->setText(login.dataSource);
                dialog->OKBtn->click();
            } else if (auto *other = qobject_cast<QDialog *>(modal)) {
                other->reject();
            }
        },
        true);
    window->click(window->btConnect);
    return window->ADOConnection1->connected();
}

void RunWindow::focusOn(TfrmMain *window, QWidget *target)
{
    // Activation and focus are asked for again at each poll, since the window system may grant
    // them late.
    const bool focused = QTest::qWaitFor([window, target] {
        window->activateWindow();
        target->setFocus();
        return QApplication::focusWidget() == target;
    });
    if (!focused)
        qFatal("%s has no focus", qPrintable(target->objectName()));
}

RunWindow::~RunWindow()
{
    // The pointer is null after abandon(), and then there is nothing to close.
    if (w)
        w->close();
}

void RunWindow::run(const QString &text)
{
    setEditorText(w->mmSQLText, text);
    w->click(w->btRunSQL);
}

QString RunWindow::logText() const
{
    QFile f(logPath);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

QString RunWindow::logEntry(const QString &text)
{
    return logQueryEntry(LogTimestamp(kLogLocale, fixedTime()), text);
}

int RunWindow::gridRows() const
{
    ResultModel *m = w->Grid->resultModel();
    // An open result without rows gives 0, which keeps it distinct from -1.
    return m->isOpen() ? m->rowCount() : -1;
}

QStringList RunWindow::gridTitles() const
{
    QStringList titles;
    ResultModel *m = w->Grid->resultModel();
    for (int c = 0; c < m->columnCount(); ++c)
        titles << m->headerData(c, Qt::Horizontal).toString();
    return titles;
}

QStringList RunWindow::gridColumn(int column) const
{
    QStringList values;
    ResultModel *m = w->Grid->resultModel();
    for (int r = 0; r < m->rowCount(); ++r)
        values << m->data(m->index(r, column)).toString();
    return values;
}
