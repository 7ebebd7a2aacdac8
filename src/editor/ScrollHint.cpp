#include "editor/ScrollHint.h"

#include <Qsci/qsciscintilla.h>

#include <QCursor>
#include <QScrollBar>
#include <QToolTip>

ScrollHint::ScrollHint(QsciScintilla *editor) : QObject(editor), editor(editor)
{
    QScrollBar *bar = editor->verticalScrollBar();
    // Connected after the editor's own handler, so the view has scrolled.
    connect(bar, &QScrollBar::valueChanged, this, [this] { update(); });
    connect(bar, &QScrollBar::sliderPressed, this, [this] { update(); });
    connect(bar, &QScrollBar::sliderReleased, this, [] { QToolTip::hideText(); });
}

QString ScrollHint::text(QsciScintilla *editor)
{
    // With word wrap the view's first display line may be part of a longer
    // line; the hint names the document line it belongs to.
    const long visible = long(editor->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE));
    const long line = long(editor->SendScintilla(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE, visible));
    return QStringLiteral("Top Line: %1").arg(line + 1);
}

void ScrollHint::update()
{
    QScrollBar *bar = editor->verticalScrollBar();
    if (!bar->isSliderDown())
        return;
    QToolTip::showText(QCursor::pos() + QPoint(16, 0), text(editor), bar);
}
