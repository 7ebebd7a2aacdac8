#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>
#include <optional>

// What the find dialog searches for, besides the text.
struct SearchOptions {
    bool matchCase = false;
    bool wholeWord = false;
    bool regularExpression = false;
};

// A match as byte offsets [from, to) into the UTF-8 text searched, which is
// how the editor counts positions.
struct TextMatch {
    qsizetype from = 0;
    qsizetype to = 0;
    bool operator==(const TextMatch &) const = default;
};

struct FoundMatch {
    TextMatch match;
    bool wrapped = false; // found only after going round the end (or start)
};

// The text that Replace All puts in place of [range.from, range.to): the
// stretch from the first match to the end of the last, all matches replaced.
struct ReplacedText {
    TextMatch range;
    QByteArray utf8;
    qsizetype count = 0;
};

// Searches the editor's text (UTF-8, as the editor holds it) for a pattern.
// Plain text and regular expressions go through the same engine (PCRE2 by
// way of QRegularExpression), so the options mean the same in both: "whole
// word" means no word character right before or after the match, "^" and
// "$" match at every line's start and end, "." matches no line break.
class TextSearch
{
public:
    // Throws Exception when `pattern` is empty or not a valid regular
    // expression; the message says where.
    TextSearch(const QString &pattern, SearchOptions options);

    // The first match that starts at or after `from`; if none, the first one
    // from the start of the text (wrapped). Nothing when there is no match.
    std::optional<FoundMatch> next(QByteArrayView text, qsizetype from) const;
    // The last match that starts before `before`; if none, the last one of the
    // whole text (wrapped).
    std::optional<FoundMatch> previous(QByteArrayView text, qsizetype before) const;

    // The replacement for the match that covers exactly `range`, or nothing
    // when no match does. In a regular expression's replacement \1 or $1
    // stand for a group (\0, $0 the whole match), \n for a line break, \t for
    // a tab, \\ and $$ for themselves; elsewhere it is taken as it is.
    std::optional<QByteArray> replacementAt(QByteArrayView text, TextMatch range, const QString &replacement) const;

    // Every match replaced; count 0 when there is none.
    ReplacedText replaceAll(QByteArrayView text, const QString &replacement) const;

private:
    QString expand(const QRegularExpressionMatch &match, const QString &replacement) const;

    QRegularExpression expression;
    bool regular;
};

// Positions in a UTF-8 text and in the same text as UTF-16 (QString); each
// call walks on from the last position, so walking forward through many
// matches costs one pass over the text.
class Utf8Walk
{
public:
    explicit Utf8Walk(QByteArrayView utf8) : text(utf8) {}
    // The UTF-16 index of byte offset `offset` (at or after the last position).
    qsizetype indexAt(qsizetype offset);
    // The byte offset of UTF-16 index `index` (at or after the last position).
    qsizetype offsetOf(qsizetype index);

private:
    // One character on, or eight ASCII bytes at once where `eightMayGo`.
    void step(bool eightMayGo);
    QByteArrayView text;
    qsizetype byte = 0;
    qsizetype unit = 0;
};
