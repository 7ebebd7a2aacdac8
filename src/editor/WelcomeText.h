#pragma once

#include <QStringList>

class QsciScintilla;

// The editor's text at start: eleven lines, the last two empty.
const QStringList &welcomeLines();

// Puts the welcome text into the editor with the caret at the start of its
// first line and nothing to undo.
void loadWelcomeText(QsciScintilla *editor);
