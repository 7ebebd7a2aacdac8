#include "editor/EditorCommandKeys.h"

#include "ui/ExceptionDisplay.h"

#include <QKeyEvent>
#include <Qsci/qsciscintilla.h>

EditorCommandKeys::EditorCommandKeys(QsciScintilla *e, QList<Command> list)
    : QObject(e), editor(e), commands(std::move(list))
{
    // Filters installed later run first: these keys never reach the
    // editor's key handlers installed before.
    editor->installEventFilter(this);
}

const EditorCommandKeys::Command *EditorCommandKeys::commandFor(const QEvent *event) const
{
    const auto *key = static_cast<const QKeyEvent *>(event);
    const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    for (const Command &command : commands)
        if (command.key == pressed)
            return &command;
    return nullptr;
}

bool EditorCommandKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != editor)
        return false;
    if (event->type() == QEvent::ShortcutOverride && commandFor(event)) {
        event->accept(); // comes to us as a key press, not to a shortcut
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        if (const Command *command = commandFor(event)) {
            guarded(command->run);
            return true;
        }
    }
    return false;
}
