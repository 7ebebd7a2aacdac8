#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>

// The session journal's file format: a header, then an append-only log of
// records. Each record carries its length, its kind, the time it was made
// and a CRC-32 over all of that, so a record cut short by the death of the
// process (or garbage left by a power loss) is recognised and dropped.
//
//   header:  "ZBJOURNL" (8 bytes), version (u32, little-endian)
//   record:  payload length (u32), kind (u8), time (i64, ms since the epoch,
//            UTC), payload, CRC-32 of everything before it in the record
//
// Kinds: 'T' the editor's text (UTF-8); 'R' a run: the text (UTF-8) joins
// the end of the command history and is the editor's text from then on.
// The newest record wins for the text; the 'R' records give the history.
namespace Journal {

inline constexpr quint32 Version = 1;
inline constexpr qsizetype HeaderSize = 12;
inline constexpr qsizetype RecordOverhead = 4 + 1 + 8 + 4;

// What a journal holds once its records have been applied in order.
struct State {
    QString text;
    QStringList history;
    qint64 lastChange = 0; // ms since the epoch of the newest record; 0 without records
    bool hasRecords = false;
};

// A journal that cannot be read: wrong magic, another version, a record of
// an unknown kind. Never thrown for a torn tail.
class Damaged : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The result of reading a journal: its state and the length of its valid
// part; anything after that length is a torn tail to be cut off.
struct Parsed {
    State state;
    qsizetype validLength = 0;
};

quint32 crc32(const char *data, qsizetype size);

QByteArray header();
QByteArray textRecord(const QByteArray &utf8, qint64 time);
QByteArray runRecord(const QByteArray &utf8, qint64 time);

// A whole journal in one: header, a run record per history entry, then the
// text. Used to start a file afresh when the log has grown too long.
QByteArray compacted(const QList<QByteArray> &history, const QByteArray &text, qint64 time);

// Reads a journal's bytes. A file shorter than the header that is a prefix
// of it (a file whose very first write was lost) holds nothing; a record
// that is incomplete or fails its checksum ends the log. Throws Damaged.
Parsed parse(const QByteArray &bytes);

} // namespace Journal
