#pragma once

#include <functional>

class Connection;
class QLineEdit;
class QWidget;

// Runs a statement's driver work (execution and fetch) on a worker thread
// and returns once it has ended. A quick statement is waited for quietly, so
// it looks as it always did. After about 300 ms a local event loop takes
// over: it repaints the window, shows the running row count in the status
// field, blocks input as a modal dialog does and holds back every timer of
// the GUI thread, so no timer handler runs during the wait and a tick that
// fell due comes right after it. Esc in the main window and a close request
// cancel the statement on `connection`; the close itself is carried out
// after the run. The count goes to `status`.
void runStatementInBackground(QWidget *window, Connection *connection, QLineEdit *status,
                              const std::function<void()> &statement);
