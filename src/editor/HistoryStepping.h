#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Stepping through the command history with Ctrl+Up and Ctrl+Down.
//
// `index` is the history position: -1 before anything happened, otherwise
// 0 .. history.size(), where history.size() means "at the end, past the
// newest entry". `draft` is the editor text saved when the user first steps
// back from the end; Ctrl+Down at the end brings it back. Neither function
// reads an entry outside the list.

// Ctrl+Up. Returns the text the editor shows next, or nothing when there is
// no older entry (the key then goes to the editor). Stepping back from the
// end saves `editorText` in `draft` first.
std::optional<QString> historyUp(const QStringList &history, int &index, QString &draft, const QString &editorText);

// Ctrl+Down. Always returns the text the editor shows next: the next newer
// entry, or the draft once the newest entry has been passed.
QString historyDown(const QStringList &history, int &index, const QString &draft);
