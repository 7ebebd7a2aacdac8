#pragma once

#include "execution/OutputEntry.h"

#include <QDialog>
#include <deque>

class QPlainTextEdit;
class QTimer;

// The Output window: one entry for each command run in this session and
// for each of a script's own lines, newest last. Not modal, beside the main
// window; it never opens and never takes the focus by itself. Its text can
// be selected and copied; a double click on an entry's first line shows
// the whole command. The newest entry stays in view unless the user has
// scrolled up. The last kMaxEntries entries are kept.
class OutputWindow : public QDialog
{
public:
    static constexpr int kMaxEntries = 10000;

    explicit OutputWindow(QWidget *parent);

    void add(OutputEntry entry);
    // A script's line that went to no server (see ScriptLineOutcome).
    void addScriptLine(ScriptLineOutcome outcome, const QString &text);

    // Shows the window beside its main window, in front and without the
    // focus; hides it when it is already shown.
    void toggle();

    int entryCount() const { return int(entries.size()); }
    const OutputEntry &entry(int i) const { return entries[std::size_t(i)].entry; }
    // The view, with every entry in it: while the window is hidden, entries
    // wait to be laid out until it shows (a loop's thousand notices would
    // cost more to lay out than to run); while it shows, the entries of a
    // moment go in together (laying out each of a script's statements alone
    // cost more than running it).
    QPlainTextEdit *view();
    // Shows entry `i`'s whole command in place of its first line.
    void showWhole(int i);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Shown {
        OutputEntry entry;
        int blocks; // lines of the view it takes
        bool whole = false;
    };
    // The entry whose lines hold block `block`, or -1; and its first block.
    int entryAt(int block, int *first) const;
    // Lays out the entries not yet in the view, and takes out the lines of
    // those that went.
    void flush();

    QPlainTextEdit *text;
    QTimer *flushTimer;
    std::deque<Shown> entries;
    bool placed = false;
    std::size_t shownCount = 0; // the first entries, which are in the view
    int linesGone = 0;          // the view's first lines, of entries that went
};
