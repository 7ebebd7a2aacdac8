// The script scanner: any text splits without failing; literals reach the
// pieces exactly as written (comment removal, preparation and the cut keep
// every one whole), and the pieces put back together with ";" are the
// prepared text.
#include "FuzzInput.h"
#include "execution/ScriptSplitter.h"
#include "support/ScriptLiterals.h"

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

    const QStringList written = scriptLiterals(text, true);
    FUZZ_CHECK(literalsKeptInOrder(written, {script.withoutComments}), "comment removal keeps literals");
    FUZZ_CHECK(literalsKeptInOrder(written, {script.prepared}), "preparation keeps literals");
    if (script.separator == ScriptSplitter::Separator::SemicolonLineEnd)
        FUZZ_CHECK(literalsKeptInOrder(written, script.pieces), "no literal is cut between pieces");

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
