#pragma once

#include <QObject>

class QsciScintilla;

// The editor's End key in two steps: first behind the last character of the
// line that is not a space or tab, pressed again there to the very end of
// the line. Shift+End extends the selection the same way; other keys pass.
class EnhancedEndKey : public QObject
{
public:
    explicit EnhancedEndKey(QsciScintilla *editor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QsciScintilla *editor;
};
