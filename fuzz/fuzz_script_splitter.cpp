// The script scanner: any text splits without failing; literals reach the
// pieces exactly as written (comment removal, preparation and the cut keep
// every one whole), and the pieces put back together with ";" are the
// prepared text.
#include "FuzzInput.h"
#include "execution/ScriptSplitter.h"

namespace {
// The quoted literals in order, as written: from a quote to the next quote
// that is not doubled, or to the end when never closed. With `comments`, a
// "--" outside a literal hides the rest of its line.
QStringList literals(const QString &t, bool comments)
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
bool keptInOrder(const QStringList &written, const QStringList &texts)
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString text = fuzzString(in, 200);

    ScriptSplitter::Script script;
    try {
        script = ScriptSplitter::splitScript(text);
    } catch (...) {
        FUZZ_CHECK(false, "splitting threw");
    }
    FUZZ_CHECK(!script.pieces.isEmpty(), "at least one piece");
    FUZZ_CHECK(script.withoutComments == ScriptSplitter::removeComments(text), "comment removal");
    FUZZ_CHECK(script.separator == ScriptSplitter::chooseSeparator(text), "separator choice");
    FUZZ_CHECK(script.pieces.join(u';') == script.prepared, "pieces joined by ; give the prepared text");

    const QStringList written = literals(text, true);
    FUZZ_CHECK(keptInOrder(written, {script.withoutComments}), "comment removal keeps literals");
    FUZZ_CHECK(keptInOrder(written, {script.prepared}), "preparation keeps literals");
    if (script.separator == ScriptSplitter::Separator::SemicolonLineEnd)
        FUZZ_CHECK(keptInOrder(written, script.pieces), "no literal is cut between pieces");

    // The byte front end gives the same pieces for any valid UTF-8.
    const QByteArray utf8 = text.toUtf8();
    if (QString::fromUtf8(utf8) == text) {
        const std::vector<std::string> bytes = ScriptSplitter::splitScript(utf8.toStdString());
        FUZZ_CHECK(bytes.size() == std::size_t(script.pieces.size()), "byte front end: piece count");
        for (std::size_t k = 0; k < bytes.size(); ++k)
            FUZZ_CHECK(QByteArray::fromStdString(bytes[k]) == script.pieces.at(qsizetype(k)).toUtf8(),
                       "byte front end: piece");
    }
    return 0;
}
