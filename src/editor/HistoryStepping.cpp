#include "editor/HistoryStepping.h"

std::optional<QString> historyUp(const QStringList &history, int &index, QString &draft, const QString &editorText)
{
    const int n = int(history.size());
    if (index <= 0)
        return std::nullopt;
    if (index >= n)
        draft = editorText;
    // The index never exceeds the count, since the history only grows; clamp
    // anyway so a stale index cannot read past the end.
    index = std::min(index, n) - 1;
    return history.at(index);
}

QString historyDown(const QStringList &history, int &index, const QString &draft)
{
    const int n = int(history.size());
    if (index < n - 1) {
        index = std::max(index, -1) + 1;
        return history.at(index);
    }
    index = n;
    return draft;
}
