#pragma once

#include <QObject>

class QsciScintilla;

// Page Up and Page Down move the caret and the view by half a page, one line
// less (at least one line); Shift extends the selection the same way.
// Other keys, and the page keys with Ctrl or Alt, pass to the editor.
class HalfPageScroll : public QObject
{
public:
    explicit HalfPageScroll(QsciScintilla *editor);

    // The lines one step moves for a view of `linesOnScreen` lines.
    static int stepLines(int linesOnScreen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QsciScintilla *editor;
};
