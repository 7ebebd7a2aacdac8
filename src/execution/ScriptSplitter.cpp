#include "execution/ScriptSplitter.h"

namespace ScriptSplitter {
namespace {

constexpr QChar Quote = QLatin1Char('\'');
constexpr QChar Semicolon = QLatin1Char(';');
constexpr QChar Cr = QLatin1Char('\r');
constexpr QChar Lf = QLatin1Char('\n');

bool isBreak(QChar c)
{
    return c == Cr || c == Lf;
}

// Index just past the literal whose opening quote is at `open`: behind its
// closing quote, or the text's size when it is never closed.
qsizetype endOfLiteral(const QString &text, qsizetype open)
{
    const qsizetype n = text.size();
    qsizetype i = open + 1;
    while (i < n) {
        if (text.at(i) != Quote) {
            ++i;
            continue;
        }
        if (i + 1 < n && text.at(i + 1) == Quote) {
            i += 2; // a doubled quote inside the literal
            continue;
        }
        return i + 1;
    }
    return n;
}

// Index just past the line break that ends the line holding `from`, or the
// text's size on the last line. CR LF is one break.
qsizetype pastLineEnd(const QString &text, qsizetype from)
{
    const qsizetype n = text.size();
    qsizetype i = from;
    while (i < n && !isBreak(text.at(i)))
        ++i;
    if (i < n && text.at(i) == Cr && i + 1 < n && text.at(i + 1) == Lf)
        return i + 2;
    return i < n ? i + 1 : n;
}

} // namespace

QString removeComments(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype copied = 0; // text[copied, i) is still to be copied
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == Quote) {
            i = endOfLiteral(text, i);
        } else if (c == QLatin1Char('-') && i + 1 < n && text.at(i + 1) == QLatin1Char('-')) {
            out.append(QStringView(text).mid(copied, i - copied));
            i = copied = pastLineEnd(text, i + 2);
        } else {
            ++i;
        }
    }
    out.append(QStringView(text).mid(copied));
    return out;
}

bool hasQuotes(const QString &text)
{
    const qsizetype first = text.indexOf(Quote);
    return first >= 0 && text.indexOf(Quote, first + 1) >= 0;
}

Separator chooseSeparator(const QString &text)
{
    return hasQuotes(text) ? Separator::SemicolonLineEnd : Separator::Semicolon;
}

QString prepareForSplit(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    const qsizetype n = text.size();
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == Quote) {
            i = endOfLiteral(text, i);
            continue;
        }
        ++i;
        if (c == Semicolon && i < n && !isBreak(text.at(i))) {
            out.append(QStringView(text).mid(copied, i - copied));
            out.append(QLatin1String("\r\n"));
            copied = i;
        }
    }
    out.append(QStringView(text).mid(copied));
    return out;
}

QStringList split(const QString &text, Separator separator)
{
    QStringList pieces;
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (separator == Separator::SemicolonLineEnd && c == Quote) {
            i = endOfLiteral(text, i);
            continue;
        }
        // "$" holds at the end of the text and just before a CR or an LF.
        if (c == Semicolon && (separator == Separator::Semicolon || i + 1 == n || isBreak(text.at(i + 1)))) {
            pieces.append(text.mid(start, i - start));
            start = i + 1;
        }
        ++i;
    }
    pieces.append(text.mid(start));
    return pieces;
}

Script splitScript(const QString &text)
{
    Script script;
    script.withoutComments = removeComments(text);
    script.separator = chooseSeparator(text);
    script.prepared = prepareForSplit(script.withoutComments);
    script.pieces = split(script.prepared, script.separator);
    return script;
}

std::vector<std::string> splitScript(const std::string &utf8)
{
    const QStringList pieces = splitScript(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))).pieces;
    std::vector<std::string> out;
    out.reserve(size_t(pieces.size()));
    for (const QString &piece : pieces)
        out.push_back(piece.toStdString());
    return out;
}

} // namespace ScriptSplitter
