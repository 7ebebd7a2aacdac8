#pragma once

#include "app/frmMainU.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class QDateTime;
class QWidget;

// A shown main window connected through the connection dialog to a fresh
// SQLite file that `setupSql` (plain SQL, run before connecting) fills, with
// a SQL log on a temporary file whose clock stands still. The start-up timer
// is stopped, so no dialog opens by itself.
class RunWindow
{
public:
    explicit RunWindow(const QString &setupSql);
    // Connected to an existing data source instead, with this login.
    struct Login {
        QString userId, password, dataSource;
    };
    explicit RunWindow(const Login &login);
    ~RunWindow();

    // Destroys the window without its close, as the death of the process
    // would end it: its session journal stays behind.
    void abandon() { w.reset(); }

    TfrmMain *operator->() const { return w.get(); }
    TfrmMain *get() const { return w.get(); }

    // Puts `text` into the editor and clicks Execute SQL in code.
    void run(const QString &text);

    QString dataSource() const { return dbPath; }
    // The log file's whole content, and what a query entry for `text` adds.
    QString logText() const;
    static QString logEntry(const QString &text);

    // What the grid shows: -1 rows while no result is open.
    int gridRows() const;
    QStringList gridTitles() const;
    QStringList gridColumn(int column) const;

    static QDateTime fixedTime();

    // Connects `window` the way the user does: Connect, the dialog filled in
    // with `login` and accepted, any other dialog (the log file's) declined.
    // True when the window is connected afterwards.
    static bool connectThroughDialog(TfrmMain *window, const Login &login);
    // Gives `window` the focus on `target` (the editor, the grid); a test
    // that cannot have it ends.
    static void focusOn(TfrmMain *window, QWidget *target);

private:
    void connect(const Login &login);

    QTemporaryDir dir;
    QString dbPath;
    QString logPath;
    std::unique_ptr<TfrmMain> w;
};
