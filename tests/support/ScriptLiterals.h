#pragma once

// The quoted literals of a script, found independently of the splitter, to
// check that each reaches the pieces whole. Shared by the splitter's unit
// test and its fuzz target.
#include <QString>
#include <QStringList>

// The quoted literals in order, as written: from a quote to the next quote
// that is not doubled, or to the end when never closed. With `comments`, a
// "--" outside a literal hides the rest of its line.
inline QStringList scriptLiterals(const QString &t, bool comments)
{
    QStringList out;
    const qsizetype n = t.size();
    qsizetype i = 0;
    while (i < n) {
        if (t.at(i) == u'\'') {
            qsizetype j = i + 1;
            while (j < n) {
                if (t.at(j) == u'\'') {
                    if (j + 1 < n && t.at(j + 1) == u'\'') {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            out << t.mid(i, j - i);
            i = j;
        } else if (comments && t.at(i) == u'-' && i + 1 < n && t.at(i + 1) == u'-') {
            while (i < n && t.at(i) != u'\r' && t.at(i) != u'\n')
                ++i;
        } else {
            ++i;
        }
    }
    return out;
}

// True when each literal stands, as written, in one of the texts, in order.
// (Two literals that comment removal brings together, as in 'a''b', read
// as one afterwards, so their characters are what is compared.)
inline bool literalsKeptInOrder(const QStringList &written, const QStringList &texts)
{
    qsizetype text = 0, from = 0;
    for (const QString &literal : written) {
        for (;;) {
            if (text >= texts.size())
                return false;
            const qsizetype at = texts.at(text).indexOf(literal, from);
            if (at >= 0) {
                from = at + literal.size();
                break;
            }
            ++text;
            from = 0;
        }
    }
    return true;
}
