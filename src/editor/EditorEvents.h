#pragma once

#include <QObject>
#include <QPoint>
#include <QStringList>
#include <functional>

class QKeyEvent;
class QsciScintilla;

// Delivers the editor's keys and file drops to the window's handlers in the
// order the handlers rely on, ahead of the editor's own processing:
//
// 1. key-down, before the editor acts on the key (auto-repeats included);
//    when the handler sets the key to 0, the editor does nothing with it;
// 2. key-press for the character the key delivers, unless the editor turns
//    the key into an editing command of its own (Enter, Backspace, Tab,
//    Delete, arrows, Ctrl+letter and the like). A consumed Ctrl+Enter
//    delivers a line feed: the key-press handler sees it, the editor
//    inserts nothing;
// 3. key-up when the key is released.
//
// Files dropped from the desktop (local file URLs) go to the drop handler
// instead of the editor's own text drop. Every call runs through the
// exception guard of an event-loop entry.
class EditorEvents : public QObject
{
public:
    struct Handlers {
        std::function<void(int &key, Qt::KeyboardModifiers shift)> keyDown;
        std::function<void(int key, Qt::KeyboardModifiers shift)> keyUp;
        std::function<void(QChar key)> keyPress;
        std::function<void(const QPoint &at, const QStringList &files)> dropFiles;
    };

    EditorEvents(QsciScintilla *editor, Handlers handlers);

    // The character a key event delivers to the key-press handler, or a null
    // QChar when the editor takes the key as a command or it types nothing.
    static QChar deliveredChar(const QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool keyPressed(QKeyEvent *event);
    QsciScintilla *editor;
    Handlers handlers;
};
