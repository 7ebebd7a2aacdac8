#include "journal/JournalFormat.h"

#include <QtEndian>
#include <array>

namespace Journal {
namespace {

constexpr char Magic[8] = {'Z', 'B', 'J', 'O', 'U', 'R', 'N', 'L'};
constexpr char TextKind = 'T';
constexpr char EditsKind = 'E';
constexpr char RunKind = 'R';
constexpr char ScriptKind = 'S';
constexpr char ScriptEndKind = 'F';
constexpr char FileNameKind = 'n';
constexpr char ParametersKind = 'p';
// What joins the parts of a script extended while it ran: whatever the
// first part ends in, the second starts a statement of its own.
constexpr char ScriptJoint[] = "\r\n;\r\n";

// Sixteen tables, so that the CRC takes sixteen bytes a step instead of
// one: the checksum of a 50 MB text is its own share of a rewrite's time.
// Table k gives the CRC of a byte followed by k zero bytes.
using CrcTables = std::array<std::array<quint32, 256>, 16>;
constexpr CrcTables makeCrcTables()
{
    CrcTables tables{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::size_t k = 1; k < tables.size(); ++k)
        for (quint32 n = 0; n < 256; ++n)
            tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
    return tables;
}
constexpr CrcTables CrcTable = makeCrcTables();

void putU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void putI64(QByteArray &out, qint64 v)
{
    char b[8];
    qToLittleEndian(v, b);
    out.append(b, 8);
}

// Reads the payload of an edits record; throws Damaged when it is not one.
Edits readEdits(const char *p, qsizetype size)
{
    Edits edits;
    qsizetype at = 0;
    auto number = [&] {
        if (size - at < 8)
            throw Damaged("an edits record cut short");
        const quint64 v = qFromLittleEndian<quint64>(p + at);
        at += 8;
        return v;
    };
    while (at < size) {
        Edit e;
        const quint64 position = number(), removed = number(), inserted = number();
        if (position > quint64(1) << 62 || removed > quint64(1) << 62 || inserted > quint64(size - at))
            throw Damaged("an edits record cut short");
        e.position = qint64(position);
        e.removed = qint64(removed);
        e.inserted = QByteArray(p + at, qsizetype(inserted));
        at += qsizetype(inserted);
        edits.append(std::move(e));
    }
    return edits;
}

} // namespace

void extendScript(std::optional<Script> &script, const QString &part, int statements)
{
    if (!script)
        script = Script{part, 0, 0};
    else
        script->text += QLatin1String(ScriptJoint) + part;
    script->statements = int(qMin(qint64(script->statements) + qMax(statements, 0), qint64(1) << 30));
}

namespace {
// Whether `e` fits a text of `size` bytes.
bool fits(const Edit &e, qsizetype size)
{
    return e.position >= 0 && e.removed >= 0 && e.position <= size && e.removed <= size - e.position;
}

// Where the run of edits from `first` ends in which each fits and stands
// at or behind the end of what the one before inserted (forward), or ends
// at or before the start of the one before (backward: positions in the
// text as it was, since the edits after them did not move them).
qsizetype runEnd(const Edits &edits, qsizetype first, qsizetype size, bool backward)
{
    qsizetype end = first;
    for (; end < edits.size(); ++end) {
        const Edit &e = edits[end];
        if (!fits(e, size))
            break;
        if (end > first) {
            const Edit &before = edits[end - 1];
            if (backward ? e.position + e.removed > before.position
                         : e.position < before.position + before.inserted.size())
                break;
        }
        size += e.inserted.size() - e.removed;
    }
    return end;
}

// Applies such a run in one pass over the text, in the order of the places
// in the text as it was: forward, each edit's position less what the edits
// before it added; backward, its position as it stands.
void applyRun(QByteArray &text, const Edits &edits, qsizetype first, qsizetype end, bool backward)
{
    qsizetype size = text.size();
    for (qsizetype i = first; i < end; ++i)
        size += edits[i].inserted.size() - edits[i].removed;
    QByteArray out;
    out.reserve(size);
    qsizetype from = 0, shift = 0;
    for (qsizetype k = 0; k < end - first; ++k) {
        const Edit &e = edits[backward ? end - 1 - k : first + k];
        const qsizetype at = backward ? e.position : e.position - shift;
        out.append(text.constData() + from, at - from);
        out.append(e.inserted);
        from = at + e.removed;
        shift += e.inserted.size() - e.removed;
    }
    out.append(text.constData() + from, text.size() - from);
    text = std::move(out);
}

// Below this many, moving the text's tail for each edit costs less than
// writing the text anew.
constexpr qsizetype RunMinimum = 16;
} // namespace

bool applyEdits(QByteArray &text, const Edits &edits)
{
    for (qsizetype i = 0; i < edits.size();) {
        // Many edits in one pass (a block indented, say, one edit a line):
        // one at a time they would move the rest of a large text each.
        bool applied = false;
        for (const bool backward : {false, true}) {
            const qsizetype end = runEnd(edits, i, text.size(), backward);
            if (end - i >= RunMinimum) {
                applyRun(text, edits, i, end, backward);
                i = end;
                applied = true;
                break;
            }
        }
        if (applied)
            continue;
        const Edit &e = edits[i++];
        if (!fits(e, text.size()))
            return false;
        if (text.isEmpty() && e.removed == 0)
            text = e.inserted; // a text loaded or pasted whole: shared, not copied
        else if (e.removed == e.inserted.size())
            std::copy(e.inserted.begin(), e.inserted.end(), text.begin() + e.position);
        else
            text.replace(e.position, e.removed, e.inserted);
    }
    return true;
}

quint32 crc32(quint32 previous, const char *data, qsizetype size)
{
    const auto &t = CrcTable;
    quint32 c = previous ^ 0xFFFFFFFFu;
    for (; size >= 16; data += 16, size -= 16) {
        const quint32 a = qFromLittleEndian<quint32>(data) ^ c, b = qFromLittleEndian<quint32>(data + 4),
                      d = qFromLittleEndian<quint32>(data + 8), e = qFromLittleEndian<quint32>(data + 12);
        c = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^ t[11][b & 0xFF]
            ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^ t[7][d & 0xFF] ^ t[6][(d >> 8) & 0xFF]
            ^ t[5][(d >> 16) & 0xFF] ^ t[4][d >> 24] ^ t[3][e & 0xFF] ^ t[2][(e >> 8) & 0xFF] ^ t[1][(e >> 16) & 0xFF]
            ^ t[0][e >> 24];
    }
    for (qsizetype i = 0; i < size; ++i)
        c = t[0][(c ^ quint8(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

quint32 crc32(const char *data, qsizetype size)
{
    return crc32(0, data, size);
}

QByteArray header()
{
    QByteArray out(Magic, sizeof Magic);
    putU32(out, Version);
    return out;
}

QByteArray record(char kind, const QByteArray &payload, qint64 time)
{
    const quint32 length = recordLength(payload.size());
    QByteArray out;
    out.reserve(RecordOverhead + payload.size());
    putU32(out, length);
    out.append(kind);
    putI64(out, time);
    out.append(payload);
    putU32(out, crc32(out.constData(), out.size()));
    return out;
}

QByteArray textRecord(const QByteArray &utf8, qint64 time)
{
    return record(TextKind, utf8, time);
}

QByteArray editsRecord(const Edits &edits, qint64 time)
{
    QByteArray payload;
    qsizetype size = 0;
    for (const Edit &e : edits)
        size += 24 + e.inserted.size();
    payload.reserve(size);
    for (const Edit &e : edits) {
        putI64(payload, e.position);
        putI64(payload, e.removed);
        putI64(payload, e.inserted.size());
        payload.append(e.inserted);
    }
    return record(EditsKind, payload, time);
}

QByteArray runRecord(const QByteArray &utf8, qint64 time)
{
    return record(RunKind, utf8, time);
}

QByteArray scriptRecord(const QByteArray &utf8, int statements, qint64 time)
{
    QByteArray payload;
    payload.reserve(4 + utf8.size());
    putU32(payload, quint32(statements));
    payload.append(utf8);
    return record(ScriptKind, payload, time);
}

QByteArray scriptEndRecord(const QByteArray &editorText, qint64 time)
{
    return record(ScriptEndKind, editorText, time);
}

QByteArray fileNameRecord(const QString &fileName, qint64 time)
{
    return record(FileNameKind, fileName.toUtf8(), time);
}

QByteArray parametersRecord(const QByteArray &values, qint64 time)
{
    return record(ParametersKind, values, time);
}

QByteArray textRecordHead(qsizetype textSize, qint64 time)
{
    QByteArray out;
    putU32(out, recordLength(textSize));
    out.append(TextKind);
    putI64(out, time);
    return out;
}

QByteArray textRecordTail(const QByteArray &head, const QByteArray &text)
{
    QByteArray out;
    putU32(out, crc32(crc32(head.constData(), head.size()), text.constData(), text.size()));
    return out;
}

QByteArray compactedHistory(const QList<QByteArray> &history, const std::optional<Script> &script, qint64 time,
                            const QString &fileName, const QByteArray &parameters)
{
    QByteArray out = header();
    if (!fileName.isEmpty())
        out += fileNameRecord(fileName, time);
    if (!parameters.isEmpty())
        out += parametersRecord(parameters, time);
    const qsizetype scriptAt = script ? qMax(qsizetype(0), history.size() - script->started) : history.size();
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (i == scriptAt)
            out += scriptRecord(script->text.toUtf8(), script->statements, time);
        out += runRecord(history[i], time);
    }
    if (script && scriptAt == history.size())
        out += scriptRecord(script->text.toUtf8(), script->statements, time);
    return out;
}

QByteArray compacted(const QList<QByteArray> &history, const QByteArray &text, qint64 time,
                     const std::optional<Script> &script, const QString &fileName, const QByteArray &parameters)
{
    const QByteArray head = textRecordHead(text.size(), time);
    return compactedHistory(history, script, time, fileName, parameters) + head + text + textRecordTail(head, text);
}

namespace {
// The length of the whole record at `at` when one starts there (length,
// kind, time, payload and a checksum that matches), else 0.
qsizetype wholeRecordAt(const QByteArray &bytes, qsizetype at)
{
    if (at < 0 || bytes.size() - at < RecordOverhead)
        return 0;
    const char *p = bytes.constData() + at;
    const quint32 length = qFromLittleEndian<quint32>(p);
    if (qint64(length) > bytes.size() - at - RecordOverhead)
        return 0;
    const qsizetype body = 4 + 1 + 8 + qsizetype(length);
    return qFromLittleEndian<quint32>(p + body) == crc32(p, body) ? body + 4 : 0;
}

// Whether the bytes at `p` could begin a record written near `lastTime`:
// a kind this program writes or may skip, a time within a year of it (any
// time of the next thousand years before the first record). Keeps the
// search for the records behind a damaged one from checksumming at every
// byte.
bool couldStartRecord(const char *p, qint64 lastTime)
{
    const char kind = p[4];
    if (!((kind >= 'a' && kind <= 'z') || kind == 'T' || kind == 'E' || kind == 'R' || kind == 'S' || kind == 'F'))
        return false;
    constexpr qint64 Year = 366LL * 24 * 3600 * 1000;
    const qint64 time = qFromLittleEndian<qint64>(p + 5);
    return lastTime == 0 ? time >= 0 && time < (qint64(1) << 45) : time > lastTime - Year && time < lastTime + Year;
}

// Where the next whole record after the broken one at `at` starts, or -1
// when none does (a tail cut short). The broken record's own length is not
// trusted: damage there would skip whole records behind it.
qsizetype nextWholeRecord(const QByteArray &bytes, qsizetype at, qint64 lastTime)
{
    for (qsizetype next = at + 1; bytes.size() - next >= RecordOverhead; ++next)
        if (couldStartRecord(bytes.constData() + next, lastTime) && wholeRecordAt(bytes, next))
            return next;
    return -1;
}
} // namespace

quint32 recordLength(qsizetype payloadSize)
{
    if (payloadSize < 0 || quint64(payloadSize) > quint64(MaxPayload))
        throw TooLarge("a journal record of " + std::to_string(payloadSize) + " bytes, more than its 4 GiB");
    return quint32(payloadSize);
}

Parsed parse(const QByteArray &bytes)
{
    Parsed parsed;
    if (bytes.size() < HeaderSize) {
        if (QByteArrayView(Magic, sizeof Magic).startsWith(bytes.first(qMin(bytes.size(), qsizetype(sizeof Magic)))))
            return parsed;
        throw Damaged("not a Zembrio session journal");
    }
    if (!bytes.startsWith(QByteArrayView(Magic, sizeof Magic)))
        throw Damaged("not a Zembrio session journal");
    const quint32 version = qFromLittleEndian<quint32>(bytes.constData() + sizeof Magic);
    if (version != Version)
        throw Damaged("journal version " + std::to_string(version) + ", this program reads version "
                      + std::to_string(Version));

    State &state = parsed.state;
    qsizetype at = HeaderSize;
    QByteArray text;
    std::optional<Script> script;
    // Behind damage the edits have lost the text they go from, until a
    // record brings the whole text again.
    bool textLost = false;
    while (bytes.size() - at >= RecordOverhead) {
        qsizetype whole = wholeRecordAt(bytes, at);
        if (!whole) {
            // A tail cut short (by design, when the process dies midway)
            // ends the log; damage with whole records behind it does not.
            const qsizetype next = nextWholeRecord(bytes, at, state.lastChange);
            if (next < 0)
                break;
            state.damaged = true;
            textLost = true;
            at = next;
            whole = wholeRecordAt(bytes, at);
        }
        const char *p = bytes.constData() + at;
        const quint32 length = qFromLittleEndian<quint32>(p);
        const char kind = p[4];
        const char *payload = p + 13;
        switch (kind) {
        case TextKind:
            text = QByteArray(payload, qsizetype(length));
            textLost = false;
            break;
        case EditsKind:
            if (textLost)
                break;
            if (!applyEdits(text, readEdits(payload, qsizetype(length))))
                throw Damaged("edits that do not fit their text");
            break;
        case RunKind:
            text = QByteArray(payload, qsizetype(length));
            textLost = false;
            state.history.append(QString::fromUtf8(text));
            if (script)
                ++script->started;
            break;
        case ScriptKind: {
            if (length < 4)
                throw Damaged("a script record cut short");
            const int statements = int(qMin(qFromLittleEndian<quint32>(payload), quint32(1) << 30));
            extendScript(script, QString::fromUtf8(payload + 4, qsizetype(length) - 4), statements);
            break;
        }
        case ScriptEndKind:
            script.reset();
            text = QByteArray(payload, qsizetype(length));
            textLost = false;
            break;
        case FileNameKind: state.fileName = QString::fromUtf8(payload, qsizetype(length)); break;
        case ParametersKind: state.parameters = QByteArray(payload, qsizetype(length)); break;
        default:
            // Lower case: something a reader may do without.
            if (!(kind >= 'a' && kind <= 'z'))
                throw Damaged(std::string("a record of unknown kind ") + std::to_string(int(quint8(kind))));
        }
        state.lastChange = qFromLittleEndian<qint64>(p + 5);
        state.hasRecords = true;
        at += whole;
    }
    state.text = QString::fromUtf8(text);
    state.script = script;
    parsed.validLength = at;
    return parsed;
}

} // namespace Journal
