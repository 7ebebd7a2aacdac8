#include "editor/EditorEvents.h"

#include "ui/ExceptionDisplay.h"

#include <Qsci/qsciscintilla.h>

#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

namespace {

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The local files of a drop from the desktop; empty for any other drag,
// such as text moved inside the editor.
QStringList droppedFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

} // namespace

EditorEvents::EditorEvents(QsciScintilla *editor, Handlers handlers)
    : QObject(editor), editor(editor), handlers(std::move(handlers))
{
    // Filters installed later run first: this one sees keys before the
    // editor's own key helpers.
    editor->installEventFilter(this);
    editor->viewport()->installEventFilter(this);
    editor->setAcceptDrops(true);
    editor->viewport()->setAcceptDrops(true);
}

QChar EditorEvents::deliveredChar(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    if (ctrl && isEnter(event->key()))
        return QLatin1Char('\n');
    // Ctrl with a key is a command of the editor, unless Alt comes with it
    // (AltGr on some keyboards types characters that way).
    if (ctrl && !mods.testFlag(Qt::AltModifier))
        return {};
    const QString text = event->text();
    if (text.isEmpty())
        return {};
    const QChar c = text.front();
    if (c.unicode() < 32 || c.unicode() == 127)
        return {}; // Enter, Tab, Backspace, Escape, Delete: editing commands
    return c;
}

bool EditorEvents::keyPressed(QKeyEvent *event)
{
    int key = event->key();
    const Qt::KeyboardModifiers shift = event->modifiers();
    if (handlers.keyDown)
        guarded([&] { handlers.keyDown(key, shift); });
    const bool consumed = key == 0;

    // On a consumed key the editor is not told about the key, but its
    // character still arrives and is swallowed (a Ctrl+Enter's line feed).
    const QChar c = deliveredChar(event);
    if (!c.isNull() && handlers.keyPress)
        guarded([&] { handlers.keyPress(c); });
    return consumed;
}

bool EditorEvents::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == editor)
            return keyPressed(static_cast<QKeyEvent *>(event));
        break;
    case QEvent::KeyRelease:
        if (watched == editor) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (!key->isAutoRepeat() && handlers.keyUp)
                guarded([&] { handlers.keyUp(key->key(), key->modifiers()); });
        }
        break;
    case QEvent::InputMethod:
        // Text composed by an input method arrives without a key event.
        if (watched == editor && handlers.keyPress) {
            const QString commit = static_cast<QInputMethodEvent *>(event)->commitString();
            for (QChar c : commit)
                guarded([&] { handlers.keyPress(c); });
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (watched == editor->viewport()) {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (!droppedFiles(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                return true;
            }
        }
        break;
    case QEvent::Drop:
        if (watched == editor->viewport()) {
            auto *drop = static_cast<QDropEvent *>(event);
            const QStringList files = droppedFiles(drop->mimeData());
            if (!files.isEmpty()) {
                drop->acceptProposedAction();
                if (handlers.dropFiles)
                    guarded([&] { handlers.dropFiles(drop->position().toPoint(), files); });
                return true;
            }
        }
        break;
    default: break;
    }
    return false;
}
