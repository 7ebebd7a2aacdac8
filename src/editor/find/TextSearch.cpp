#include "editor/find/TextSearch.h"

#include "dataaccess/Errors.h"

#include <cstring>

namespace {
// Eight bytes at `at` that are all ASCII: one UTF-16 unit each.
bool asciiRun(QByteArrayView text, qsizetype at)
{
    quint64 chunk;
    std::memcpy(&chunk, text.data() + at, sizeof chunk);
    return (chunk & 0x8080808080808080ULL) == 0;
}

// The length of the UTF-8 sequence that starts with `lead`, and the UTF-16
// units it makes (two for a character beyond the BMP).
void sequence(uchar lead, qsizetype &bytes, qsizetype &units)
{
    bytes = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    units = bytes == 4 ? 2 : 1;
}

// The editor's line break may be CR LF, LF or CR: in a pattern "\n" stands
// for any of them (inside a class, for both characters). With `oneCharacter`
// it stands for one CR or LF, for the places a group of two lengths may not
// go (a lookbehind). Nothing changes inside \Q...\E or after a backslash.
QString withLineBreaks(const QString &pattern, bool oneCharacter)
{
    QString out;
    const qsizetype n = pattern.size();
    bool quoted = false, inClass = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern.at(i);
        const QChar next = i + 1 < n ? pattern.at(i + 1) : QChar();
        if (quoted) {
            quoted = !(c == u'\\' && next == u'E');
            out += c;
            continue;
        }
        if (c == u'\\' && i + 1 < n) {
            ++i;
            if (next == u'n') {
                out += inClass        ? QStringLiteral("\\r\\n")
                       : oneCharacter ? QStringLiteral("[\\r\\n]")
                                      : QStringLiteral("(?:\\r\\n|\\n|\\r)");
                continue;
            }
            quoted = next == u'Q';
            out += c;
            out += next;
            continue;
        }
        out += c;
        if (!inClass && c == u'[') {
            inClass = true;
            // A "]" first in the class (after any "^") is one of its characters.
            if (i + 1 < n && pattern.at(i + 1) == u'^')
                out += pattern.at(++i);
            if (i + 1 < n && pattern.at(i + 1) == u']')
                out += pattern.at(++i);
        } else if (inClass && c == u'[' && next == u':') {
            const qsizetype close = pattern.indexOf(QLatin1String(":]"), i + 2);
            if (close >= 0) { // [:alpha:] inside a class
                out += QStringView(pattern).sliced(i + 1, close + 1 - i);
                i = close + 1;
            }
        } else if (inClass && c == u']') {
            inClass = false;
        }
    }
    return out;
}

[[noreturn]] void notValid(const QRegularExpression &expression, qsizetype added, qsizetype typed)
{
    // The offset counts in the pattern as typed, not in our wrapping of it.
    throw Exception(QStringLiteral("The regular expression is not valid: %1 (at character %2)")
                        .arg(expression.errorString())
                        .arg(qBound<qsizetype>(0, expression.patternErrorOffset() - added, typed) + 1));
}

QRegularExpression compile(const QString &pattern, SearchOptions options)
{
    if (pattern.isEmpty())
        throw Exception(QStringLiteral("There is nothing to find"));
    // The editor's lines end in CR LF: "$" and "." must treat CR as a break too.
    const QString breaks = QStringLiteral("(*ANYCRLF)");
    QRegularExpression::PatternOptions flags = QRegularExpression::MultilineOption;
    if (!options.matchCase)
        flags |= QRegularExpression::CaseInsensitiveOption;
    if (options.wholeWord || options.regularExpression)
        flags |= QRegularExpression::UseUnicodePropertiesOption; // \w for every script's letters
    // The pattern is judged on its own first, so that what the options add
    // neither hides its faults nor lets it break out of their group.
    if (options.regularExpression) {
        const QRegularExpression alone(breaks + pattern, flags);
        if (!alone.isValid())
            notValid(alone, breaks.size(), pattern.size());
    }
    QRegularExpression expression;
    for (const bool oneCharacter : {false, true}) {
        QString p
            = options.regularExpression ? withLineBreaks(pattern, oneCharacter) : QRegularExpression::escape(pattern);
        // "\E" ends a quote the pattern leaves open; elsewhere it is nothing.
        if (options.wholeWord)
            p = QStringLiteral("(?<!\\w)(?:") + p + QStringLiteral("\\E)(?!\\w)");
        expression = QRegularExpression(breaks + p, flags);
        if (expression.isValid())
            break;
    }
    if (!expression.isValid())
        notValid(expression, breaks.size(), pattern.size());
    expression.optimize();
    return expression;
}

// A match that the engine gave up on (its backtracking limit) is not a
// "not found".
void checkMatched(bool valid)
{
    if (!valid)
        throw Exception(QStringLiteral("The regular expression is too complex for this text: the search gave up"));
}

TextMatch toBytes(Utf8Walk &walk, const QRegularExpressionMatch &m)
{
    const qsizetype from = walk.offsetOf(m.capturedStart());
    return {from, walk.offsetOf(m.capturedEnd())};
}
} // namespace

void Utf8Walk::step(bool eightMayGo)
{
    if (eightMayGo && asciiRun(text, byte)) {
        byte += 8;
        unit += 8;
        return;
    }
    qsizetype bytes, units;
    sequence(uchar(text[byte]), bytes, units);
    byte += bytes;
    unit += units;
}

qsizetype Utf8Walk::indexAt(qsizetype offset)
{
    while (byte < offset)
        step(offset - byte >= 8);
    return unit;
}

qsizetype Utf8Walk::offsetOf(qsizetype index)
{
    while (unit < index && byte < text.size())
        step(index - unit >= 8 && text.size() - byte >= 8);
    return byte;
}

TextSearch::TextSearch(const QString &pattern, SearchOptions options)
    : expression(compile(pattern, options)), regular(options.regularExpression)
{}

std::optional<FoundMatch> TextSearch::next(QByteArrayView text, qsizetype from) const
{
    const QString s = QString::fromUtf8(text);
    Utf8Walk walk(text);
    const QRegularExpressionMatch after = expression.match(s, walk.indexAt(from));
    checkMatched(after.isValid());
    if (after.hasMatch())
        return FoundMatch{toBytes(walk, after), false};
    const QRegularExpressionMatch first = expression.match(s);
    checkMatched(first.isValid());
    if (!first.hasMatch())
        return std::nullopt;
    Utf8Walk fromStart(text);
    return FoundMatch{toBytes(fromStart, first), true};
}

std::optional<FoundMatch> TextSearch::previous(QByteArrayView text, qsizetype before) const
{
    const QString s = QString::fromUtf8(text);
    const qsizetype limit = Utf8Walk(text).indexAt(before);
    // One pass: the last match before the limit, else the last of all.
    QRegularExpressionMatch lastBefore, last;
    QRegularExpressionMatchIterator it = expression.globalMatch(s);
    while (it.hasNext()) {
        QRegularExpressionMatch m = it.next();
        if (m.capturedStart() < limit)
            lastBefore = m;
        last = std::move(m);
    }
    checkMatched(it.isValid());
    const bool wrapped = !lastBefore.hasMatch();
    const QRegularExpressionMatch &found = wrapped ? last : lastBefore;
    if (!found.hasMatch())
        return std::nullopt;
    Utf8Walk walk(text);
    return FoundMatch{toBytes(walk, found), wrapped};
}

std::optional<QByteArray> TextSearch::replacementAt(QByteArrayView text, TextMatch range,
                                                    const QString &replacement) const
{
    const QString s = QString::fromUtf8(text);
    Utf8Walk walk(text);
    const QRegularExpressionMatch m = expression.match(s, walk.indexAt(range.from), QRegularExpression::NormalMatch,
                                                       QRegularExpression::AnchorAtOffsetMatchOption);
    checkMatched(m.isValid());
    if (!m.hasMatch() || walk.offsetOf(m.capturedEnd()) != range.to)
        return std::nullopt;
    return expand(m, replacement).toUtf8();
}

ReplacedText TextSearch::replaceAll(QByteArrayView text, const QString &replacement) const
{
    const QString s = QString::fromUtf8(text);
    QString out;
    ReplacedText result;
    qsizetype first = -1, end = 0;
    QRegularExpressionMatchIterator it = expression.globalMatch(s);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (first < 0) {
            first = m.capturedStart();
            // Room for the text between the matches, which is most of it.
            out.reserve(s.size() - first);
        } else {
            out.append(QStringView(s).sliced(end, m.capturedStart() - end));
        }
        out.append(expand(m, replacement));
        end = m.capturedEnd();
        ++result.count;
    }
    checkMatched(it.isValid());
    if (result.count == 0)
        return result;
    Utf8Walk walk(text);
    result.range.from = walk.offsetOf(first);
    result.range.to = walk.offsetOf(end);
    result.utf8 = out.toUtf8();
    return result;
}

QString TextSearch::expand(const QRegularExpressionMatch &match, const QString &replacement) const
{
    if (!regular)
        return replacement;
    QString out;
    const qsizetype n = replacement.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = replacement.at(i);
        const QChar next = i + 1 < n ? replacement.at(i + 1) : QChar();
        if ((c == u'\\' || c == u'$') && next.isDigit() && next.unicode() < 128) {
            out += match.captured(next.unicode() - u'0');
            ++i;
        } else if (c == u'\\' && next == u'n') {
            out += QStringLiteral("\r\n"); // the editor's line break
            ++i;
        } else if (c == u'\\' && next == u't') {
            out += u'\t';
            ++i;
        } else if ((c == u'\\' && next == u'\\') || (c == u'$' && next == u'$')) {
            out += c;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}
