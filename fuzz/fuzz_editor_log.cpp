// The editor's text model and the SQL log's records: setting a text and
// reading the lines back loses nothing but the kind of line break, and every
// record has its exact byte layout around the text it carries.
#include "FuzzInput.h"
#include "connection/LogRecords.h"
#include "editor/EditorText.h"

#include <QByteArray>

namespace {
// Every CR LF, lone CR and lone LF as CR LF, with one break at the very end dropped.
QString normalised(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += QStringLiteral("\r\n");
        } else {
            out += c;
        }
    }
    if (out.endsWith(QStringLiteral("\r\n")))
        out.chop(2);
    return out;
}

QByteArray utf8(const char *ascii)
{
    return QByteArray(ascii);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString text = fuzzString(in, 200);

    // Editor text model.
    const QStringList lines = textToLines(text);
    for (const QString &line : lines)
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'), "a line holds a line break");
    FUZZ_CHECK(linesToText(lines) == normalised(text), "text -> lines -> text");
    // A break at the very end adds no line, so lines ending in an empty one
    // cannot come back from a text (the editor sets those line by line).
    if (lines.isEmpty() || !lines.last().isEmpty())
        FUZZ_CHECK(textToLines(linesToText(lines)) == lines, "lines -> text -> lines");
    FUZZ_CHECK(!text.isEmpty() || lines.isEmpty(), "the empty text has no lines");

    // Log records, as the bytes the log appends (UTF-8).
    const QString user = fuzzString(in, 16), source = fuzzString(in, 16), stamp = fuzzString(in, 24);
    FUZZ_CHECK(logQueryEntry(stamp, text).toUtf8()
                   == utf8("-- [Query ") + stamp.toUtf8() + utf8("] --\r\n") + text.toUtf8() + utf8("\r\n\r\n;"),
               "query entry layout");
    FUZZ_CHECK(logStartLine(user, source, stamp).toUtf8()
                   == utf8("-- starting session at ") + user.toUtf8() + '@' + source.toUtf8() + utf8("  ")
                          + stamp.toUtf8() + utf8(" --\r\n"),
               "start line layout");
    FUZZ_CHECK(logEndLine(stamp).toUtf8() == utf8("-- ending session at ") + stamp.toUtf8() + utf8(" --\r\n"),
               "end line layout");
    // Lossless: the entry's text comes back from its bytes when it is valid UTF-16.
    const QByteArray entry = logQueryEntry(stamp, text).toUtf8();
    const QString back = QString::fromUtf8(entry);
    const QString head = QStringLiteral("-- [Query ") + stamp + QStringLiteral("] --\r\n");
    if (QString::fromUtf8(text.toUtf8()) == text && QString::fromUtf8(stamp.toUtf8()) == stamp)
        FUZZ_CHECK(back.mid(head.size(), back.size() - head.size() - 5) == text, "entry text round trip");

    // Timestamps: "dd" + month + "yyyy - " + time, never a no-break space.
    static const QLocale locales[]
        = {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)};
    const QLocale &locale = locales[in.ConsumeIntegralInRange<int>(0, 2)];
    const QDateTime when(
        QDate(in.ConsumeIntegralInRange(1, 9999), in.ConsumeIntegralInRange(1, 12), in.ConsumeIntegralInRange(1, 28)),
        QTime(in.ConsumeIntegralInRange(0, 23), in.ConsumeIntegralInRange(0, 59)));
    const QString ts = LogTimestamp(locale, when);
    const QString month = locale.monthName(when.date().month(), QLocale::ShortFormat);
    FUZZ_CHECK(ts.left(2) == QStringLiteral("%1").arg(when.date().day(), 2, 10, QLatin1Char('0')), "day");
    FUZZ_CHECK(ts.mid(2, month.size()) == month, "month");
    FUZZ_CHECK(ts.mid(2 + month.size(), 7) == QStringLiteral("%1 - ").arg(when.date().year(), 4, 10, QLatin1Char('0')),
               "year and separator");
    FUZZ_CHECK(!ts.contains(QChar(0x202f)) && !ts.contains(QChar(0xa0)), "no no-break space");
    return 0;
}
