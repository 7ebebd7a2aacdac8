#pragma once

#include "dataaccess/RunCancel.h"

class Connection;
class QLineEdit;
class QAbstractScrollArea;
class QWidget;

// Waits for the driver's part of a run on `connection` (opening it, or a
// statement's execution and fetch), taking in what it does as it comes
// (Connection::awaitRun), and returns once it has ended or been abandoned. A quick run is waited for quietly, so it
// looks as it always did. After about 300 ms a local event loop takes over:
// it repaints the window, shows in `status` what the run is doing
// ("Connecting...", the running row count, or that the server does not
// answer a cancel), blocks input as a modal dialog does and holds back every
// timer of the GUI thread, so no timer handler runs during the wait and a
// tick that fell due comes right after it. Esc in the main window and a
// close request cancel the run (RunCancel says what that does); the close
// itself is carried out after the run.
//
// Rows of the result that come while the run goes on are handed on at once
// (Connection::showArrivingRows), and end the quiet wait: `arrivals`, the
// widget that shows them, then takes the keys and clicks that move through
// them (see InputBlock).
void runInBackground(QWidget *window, Connection *connection, QLineEdit *status, RunCancel::Kind kind,
                     QAbstractScrollArea *arrivals = nullptr);
