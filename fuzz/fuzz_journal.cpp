// The session journal's reader on any bytes: it never crashes and throws
// nothing but Damaged; its valid part reads back as the same state, and
// records appended behind it (after the torn tail is cut) are read too.
#include "editor/JournalFormat.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A valid header in front of most inputs, so the records get exercised.
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (size > 0 && data[0] % 4 != 0)
        bytes = Journal::header() + bytes.mid(1);
    Journal::Parsed first;
    try {
        first = Journal::parse(bytes);
    } catch (const Journal::Damaged &) {
        return 0;
    }
    if (first.validLength > bytes.size())
        std::abort();
    const QByteArray valid = bytes.left(first.validLength);
    const Journal::Parsed again = Journal::parse(valid);
    if (again.validLength != first.validLength || again.state.text != first.state.text
        || again.state.history != first.state.history || again.state.lastChange != first.state.lastChange)
        std::abort();
    if (first.validLength < Journal::HeaderSize)
        return 0;
    const Journal::Parsed more
        = Journal::parse(valid + Journal::runRecord("select 1", 7) + Journal::textRecord("x", 8));
    if (more.state.history != first.state.history + QStringList{QStringLiteral("select 1")}
        || more.state.text != QStringLiteral("x") || more.state.lastChange != 8)
        std::abort();
    return 0;
}
