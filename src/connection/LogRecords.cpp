/*
 * Builds the text of a session log: a start line, query entries and an end line, with CRLF line
 * breaks. The functions only return strings, and the three record builders take their timestamp as
 * ready text. LogTimestamp makes such a text from a locale's short time format, which is first
 * split into fields and literals so that seconds can be dropped without touching quoted text.
 */
#include "connection/LogRecords.h"

#include <vector>

namespace {
// A piece of a time format: a run of one pattern letter, or the literal text
// (quoted or not) between two such runs.
struct FormatPiece {
    // Quotes stay in the text, so joining all pieces gives the format back unchanged.
    QString text;
    bool field;
};

bool isPatternLetter(QChar c)
{
    static const QString letters = QStringLiteral("hHmszaApPt");
    return letters.contains(c);
}

std::vector<FormatPiece> splitFormat(const QString &format)
{
    std::vector<FormatPiece> pieces;
    // Neighbouring literals merge, so withoutSeconds finds a whole separator in one piece.
    auto literal = [&pieces](const QString &text) {
        if (!pieces.empty() && !pieces.back().field)
            pieces.back().text += text;
        else
            pieces.push_back({text, false});
    };
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        qsizetype j = i + 1;
        if (c == u'\'') {
            // Quoted text runs to the next lone quote; "''" stands for a quote.
            while (j < format.size()) {
                if (format.at(j) == u'\'') {
                    if (j + 1 < format.size() && format.at(j + 1) == u'\'') {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            literal(format.mid(i, j - i));
        } else if (isPatternLetter(c)) {
            // Only the same letter continues a run: "AP" gives two fields, which join up again
            // unchanged.
            while (j < format.size() && format.at(j) == c)
                ++j;
            pieces.push_back({format.mid(i, j - i), true});
        } else {
            literal(QString(c));
        }
        i = j;
    }
    return pieces;
}

bool isSecondsField(const FormatPiece &piece)
{
    return piece.field && (piece.text.front() == u's' || piece.text.front() == u'z');
}
} // namespace

QString withoutSeconds(const QString &timeFormat)
{
    std::vector<FormatPiece> pieces = splitFormat(timeFormat);
    for (std::size_t i = 0; i < pieces.size();) {
        if (!isSecondsField(pieces[i])) {
            ++i;
            continue;
        }
        // The separator before the field goes with it; a field that leads the
        // format takes the separator after it instead.
        std::size_t first = i, last = i + 1;
        // "h:mm:ss AP" loses ":" and "ss" and becomes "h:mm AP"; "ss:mm" becomes "mm".
        if (i > 0 && !pieces[i - 1].field)
            first = i - 1;
        else if (i == 0 && last < pieces.size() && !pieces[last].field)
            ++last;
        pieces.erase(pieces.begin() + qsizetype(first), pieces.begin() + qsizetype(last));
        // The piece after the gap now stands at first, so "HH:mm:ss.zzz" goes on at "." and ends
        // as "HH:mm".
        i = first;
    }
    QString out;
    for (const FormatPiece &piece : pieces)
        out += piece.text;
    return out;
}

QString LogTimestamp(const QLocale &locale, const QDateTime &when)
{
    const QDate date = when.date();
    QString time = locale.toString(when.time(), withoutSeconds(locale.timeFormat(QLocale::ShortFormat)));
    // Newer locale data separates AM/PM with U+202F or U+00A0.
    time.replace(QChar(0x202F), u' ');
    time.replace(QChar(0x00A0), u' ');
    // With English month names, 5 March 2024 at 14:07 gives "05Mar2024 - 14:07" where the short
    // time is 24-hour.
    return QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'))
           + locale.monthName(date.month(), QLocale::ShortFormat)
           + QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')) + QStringLiteral(" - ") + time;
}

QString logStartLine(const QString &userId, const QString &dataSource, const QString &timestamp)
{
    return QStringLiteral("-- starting session at ") + userId + u'@' + dataSource + QStringLiteral("  ") + timestamp
           + QStringLiteral(" --\r\n");
}

QString logQueryEntry(const QString &timestamp, const QString &text)
{
    // The semicolon stands on a line of its own, so a "--" comment ending the query does not
    // swallow it.
    return QStringLiteral("-- [Query ") + timestamp + QStringLiteral("] --\r\n") + text + QStringLiteral("\r\n\r\n;");
}

QString logEndLine(const QString &timestamp)
{
    return QStringLiteral("-- ending session at ") + timestamp + QStringLiteral(" --\r\n");
}
