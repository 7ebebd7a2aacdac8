// Command preparation and the describe rewrite never throw; a text with
// nothing left to strip passes unchanged, and preparing a prepared command
// again changes nothing.
#include "FuzzInput.h"
#include "execution/CommandText.h"

namespace {
bool isBlankChar(QChar c)
{
    return c.unicode() <= 0x20;
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    QStringList lines;
    const int count = in.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < count; ++i) {
        QString line = fuzzString(in, 40);
        line.remove(u'\r'); // a line of the editor holds no line break
        line.remove(u'\n');
        lines << line;
    }

    QString prepared;
    try {
        prepared = PrepareCommandText(lines);
        const QString once = TranslateDescribe(lines.join(QStringLiteral("\r\n")));
        FUZZ_CHECK(TranslateDescribe(once) == once, "describe rewrite is idempotent");
    } catch (...) {
        FUZZ_CHECK(false, "command preparation threw");
    }

    // Nothing to strip: no comment line, no describe, no trailing blank or ";".
    const QString joined = lines.join(QStringLiteral("\r\n"));
    bool plain = !joined.isEmpty() && !isBlankChar(joined.back()) && !joined.endsWith(u';')
                 && TranslateDescribe(joined) == joined;
    for (const QString &line : lines)
        plain = plain && !line.startsWith(QLatin1String("--"));
    if (plain)
        FUZZ_CHECK(prepared == joined, "a text with nothing to strip passes unchanged");

    // The prepared command, split at its line breaks, prepares to itself
    // unless it still ends in ";" or a blank (one ";" is removed after the
    // blanks, so "a ;" gives "a ") or is a describe rewritten from the original.
    if (!prepared.isEmpty() && !prepared.endsWith(u';') && !isBlankChar(prepared.back())
        && TranslateDescribe(prepared) == prepared) {
        const QStringList again = prepared.split(QStringLiteral("\r\n"));
        FUZZ_CHECK(PrepareCommandText(again) == prepared, "preparation is idempotent");
    }
    return 0;
}
