#include "editor/HalfPageScroll.h"

#include <Qsci/qsciscintilla.h>

#include <QKeyEvent>

HalfPageScroll::HalfPageScroll(QsciScintilla *editor) : QObject(editor), editor(editor)
{
    editor->installEventFilter(this);
}

int HalfPageScroll::stepLines(int linesOnScreen)
{
    return std::max(1, linesOnScreen / 2 - 1);
}

bool HalfPageScroll::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != editor || event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool up = key->key() == Qt::Key_PageUp;
    if ((!up && key->key() != Qt::Key_PageDown) || (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier))
        return false;

    const bool extend = modifiers == Qt::ShiftModifier;
    const int lines = stepLines(int(editor->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN)));
    // Caret and view move by the same display lines, so the caret keeps its
    // row on screen; the line moves keep the caret's column.
    const unsigned command = up ? (extend ? QsciScintillaBase::SCI_LINEUPEXTEND : QsciScintillaBase::SCI_LINEUP)
                                : (extend ? QsciScintillaBase::SCI_LINEDOWNEXTEND : QsciScintillaBase::SCI_LINEDOWN);
    const long first = long(editor->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE));
    for (int i = 0; i < lines; ++i)
        editor->SendScintilla(command);
    editor->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, std::max(0L, first + (up ? -lines : lines)));
    // A caret that was off screen before is brought into view.
    editor->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
    return true;
}
