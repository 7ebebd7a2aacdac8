#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <functional>

class QsciScintilla;

// Keys of the editor that run a command of the window (find, open, save):
// taken before the editor's own key handling and before any shortcut, and
// only while the editor has the focus, so the same keys elsewhere (Ctrl+F
// and Ctrl+S in the grid) keep their meaning there. Each command runs
// through the exception guard of an event-loop entry.
class EditorCommandKeys : public QObject
{
public:
    struct Command {
        QKeySequence key;
        std::function<void()> run;
    };

    EditorCommandKeys(QsciScintilla *editor, QList<Command> commands);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const Command *commandFor(const QEvent *event) const;

    QsciScintilla *editor;
    QList<Command> commands;
};
