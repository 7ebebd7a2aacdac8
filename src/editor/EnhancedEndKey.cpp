#include "editor/EnhancedEndKey.h"

#include <Qsci/qsciscintilla.h>

#include <QKeyEvent>

EnhancedEndKey::EnhancedEndKey(QsciScintilla *editor) : QObject(editor), editor(editor)
{
    editor->installEventFilter(this);
}

bool EnhancedEndKey::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != editor || event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() != Qt::Key_End || (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier))
        return false;

    // Positions are counted in the document's bytes; spaces and tabs are one
    // byte each, so stepping back over them by position is exact.
    const long caret = long(editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    const long lineNo = long(editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, caret));
    const long lineEnd = long(editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, lineNo));
    const long lineStart = long(editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, lineNo));
    long lastNonBlank = lineEnd;
    while (lastNonBlank > lineStart) {
        const int c = int(editor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, lastNonBlank - 1));
        if (c != ' ' && c != '\t')
            break;
        --lastNonBlank;
    }
    // A line of blanks only has no "last character" to stop behind.
    const long target = caret == lastNonBlank || lastNonBlank == lineStart ? lineEnd : lastNonBlank;

    if (modifiers == Qt::ShiftModifier)
        editor->SendScintilla(QsciScintillaBase::SCI_SETCURRENTPOS, target);
    else
        editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, target);
    editor->SendScintilla(QsciScintillaBase::SCI_CHOOSECARETX);
    editor->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
    return true;
}
