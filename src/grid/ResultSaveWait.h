#pragma once

#include <QString>

class QLineEdit;
class QWidget;
class ResultTextWriter;

// Saves the writer's text to `fileName` (see ResultFileSave) and keeps
// `window` painted meanwhile: between parts of the text the event loop runs
// with the user's input held back and every timer of the GUI thread
// waiting, so no command can start and replace the result being read. Once
// the save has taken about 300 ms, `status` shows its progress. Esc in the
// window or a request to close it cancels the save; a requested close
// follows once the handler that saved has ended. Returns false when
// cancelled, with no file left behind; raises Exception on failure.
bool saveWithProgress(QWidget *window, QLineEdit *status, const QString &fileName, ResultTextWriter &writer);
