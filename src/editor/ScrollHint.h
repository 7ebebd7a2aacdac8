#pragma once

#include <QObject>

class QsciScintilla;

// While the thumb of the editor's vertical scroll bar is dragged, a tool tip
// next to the mouse pointer shows the number of the top line of the view,
// "Top Line: 12"; it goes when the thumb is released.
class ScrollHint : public QObject
{
public:
    explicit ScrollHint(QsciScintilla *editor);

    // The hint for the editor's current view.
    static QString text(QsciScintilla *editor);

private:
    void update();
    QsciScintilla *editor;
};
