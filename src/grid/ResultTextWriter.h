#pragma once

#include "dataaccess/Connection.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class ResultSet;

// The two text forms a result leaves the program in.
enum class TextFormat {
    Csv,          // RFC 4180: comma, CR LF, quotes where needed; an empty text as ""
    TabSeparated, // a tab between values; a tab, CR or LF in a value becomes a space,
                  // and a value that begins with a double quote is quoted as in CSV
};

// One column of the text: the field its values come from and its title.
struct TextColumn {
    int field;
    QString title;
};

// Writes records of a result as lines of UTF-8 text: first a line of the
// column titles, then one line per record, each ending in CR LF. A value is
// written in the text the grid shows (numbers as the database gave them, or
// for a number kept as one its text that reads back exactly), a binary value
// as hex digits, NULL as an empty field. No record is an empty line, which
// readers skip: with a single column an empty value or NULL is written as
// "". A text value that is not valid UTF-8 is written as it reads in the
// grid, with replacement characters. The writer shares the result, so it
// stays readable whatever happens to the dataset meanwhile.
class ResultTextWriter
{
public:
    // The n-th record to write, for n from 0 to `count` - 1.
    using RecordAt = std::function<std::int64_t(std::int64_t n)>;

    // All records of `result`, in their order.
    ResultTextWriter(RecordsetHandle result, std::vector<TextColumn> columns, TextFormat format);
    // `count` records chosen by `recordAt` (ascending record numbers).
    ResultTextWriter(RecordsetHandle result, std::vector<TextColumn> columns, TextFormat format, std::int64_t count,
                     RecordAt recordAt);

    std::int64_t rowCount() const { return count; }
    std::int64_t rowsWritten() const { return written; }
    bool done() const { return titlesWritten && written == count; }

    // Appends the title line, then whole records, until `out` holds at
    // least `bytes` or every record is written.
    void writeSome(std::string &out, std::size_t bytes);

private:
    void appendValue(std::string &out, std::string_view value);
    void appendNull(std::string &out);
    void appendRecord(std::string &out, std::int64_t record);

    RecordsetHandle result;
    std::vector<TextColumn> columns;
    TextFormat format;
    std::int64_t count;
    RecordAt recordAt; // empty: the n-th record is record n
    std::int64_t written = 0;
    bool titlesWritten = false;
    std::vector<ResultSet::Cursor> cursors; // one per column, made at the first record
    std::string scratch;
    std::string repaired;
};

// The format a file name asks for by its extension (.csv; .tsv or .txt),
// whatever its case; `chosen` for any other name.
TextFormat textFormatFor(const QString &fileName, TextFormat chosen);
