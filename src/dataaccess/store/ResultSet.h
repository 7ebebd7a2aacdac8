#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace resultstore {
class ResultSpace;
}

// The kinds a field can have; the grid draws and sizes by them.
enum class FieldKind {
    String,     // variable-length 8-bit/UTF-8 text
    FixedChar,  // fixed-length text (CHAR)
    WideString, // variable-length national text (NVARCHAR)
    Memo,       // long text (CLOB, LONG, TEXT of unknown length)
    WideMemo,   // long national text (NCLOB)
    SmallInt,
    Integer,
    LargeInt,
    Word, // unsigned 16-bit
    Boolean,
    Float,
    Currency,
    Decimal, // NUMBER(p,s), NUMERIC, DECIMAL
    Date,
    Time,
    DateTime,
    Bytes,    // fixed-length binary
    VarBytes, // variable-length binary
    Blob,     // large binary (may hold a picture)
    AutoInc,
    Guid,
    Unknown,
};

bool isBinaryKind(FieldKind kind);

struct FieldDef {
    QString name;
    FieldKind kind = FieldKind::String;
    int size = 0; // declared size in characters or bytes, 0 when unknown
    int precision = 0;
    int scale = 0;
};

// A whole result fetched to the client, read-only and freely navigable.
// Values are stored per column, packed into append-only byte chunks, never
// one heap object per cell. Text values are UTF-8 exactly as the driver
// gave them; binary kinds keep their raw bytes. Numbers that the database
// hands over as numbers (SQLite's INTEGER and REAL) are kept as numbers,
// and their text is made where it is read (NumberText.h).
class ResultSet
{
    struct Column;

public:
    ~ResultSet();
    ResultSet(const ResultSet &) = delete;
    ResultSet &operator=(const ResultSet &) = delete;

    int fieldCount() const { return int(fields.size()); }
    const FieldDef &field(int col) const { return fields[col]; }
    int fieldIndex(const QString &name) const; // case-insensitive, -1 if none

    // While the result arrives (see ArrivingRows), the rows that are safe
    // to read so far; then all of them.
    std::int64_t recordCount() const
    {
        return arrivingNow.load(std::memory_order_acquire) ? published.load(std::memory_order_acquire) : rows;
    }
    // True while a fetch on another thread still adds rows: each read then
    // takes the result's lock for the moment it lasts. Scans (Cursor) wait
    // for the whole result.
    bool arriving() const { return arrivingNow.load(std::memory_order_acquire); }
    // On the thread that reads the result, once its fetch has ended: reads
    // go without the lock, and the unused ends of the last chunks go back.
    void endArrival();

    bool isNull(std::int64_t row, int col) const;
    // True for a binary value. Usually that follows the field's kind, but a
    // database that types each value (SQLite) can put a blob into a text
    // column or a number into a blob column. For NULL it follows the kind.
    bool isBinary(std::int64_t row, int col) const;
    // True for a value kept as a number (ResultSetBuilder::addInteger, addReal).
    bool isNumber(std::int64_t row, int col) const;
    // Raw bytes of a text or binary value: UTF-8 text, or the binary value
    // itself. Empty for NULL and for a number, which has no stored text:
    // textBytes() and text() give every value's text. Valid as long as the
    // result set lives.
    std::string_view bytes(std::int64_t row, int col) const;
    // The value in its editing form as UTF-8 (what Copy puts on the
    // clipboard): the text for a text or number value, hex digits for a
    // binary one, empty for NULL. A leading byte order mark is part of the
    // text. Hex digits and numbers are written into `scratch`; the view is
    // valid until `scratch` changes.
    std::string_view textBytes(std::int64_t row, int col, std::string &scratch) const;
    // The same as a QString.
    QString text(std::int64_t row, int col) const;

    // Values must stay below this size (the store's offsets are 32-bit).
    static constexpr std::size_t kMaxValueBytes = 0xFFFFFFFFu - 16;

    // Bytes held for cell values and their bookkeeping (for the benchmark),
    // in memory and in the result's file together.
    std::size_t storageBytes() const;
    // Bytes of the result's file: nonzero once the result outgrew its
    // memory budget (see ResultSpace).
    std::uint64_t diskBytes() const;

    // A number that no other result of this run has, from 1 on: a result
    // made later is told from this one even where it takes this one's place
    // in memory, as a replaced result can.
    std::uint64_t serial() const { return id; }

    // Reads one column's cells in row order. Stepping to the next row costs
    // one header read, where bytes() on each row would walk from the row's
    // group start; scans over many rows use this.
    class Cursor
    {
    public:
        // Positioned on `row`, which must be below the record count.
        Cursor(const ResultSet &result, int col, std::int64_t row);
        std::int64_t row() const { return current; }
        bool isNull() const { return header == 0; }
        // As ResultSet::isBinary and isNumber: the value's own sort, not
        // just the column's.
        bool isBinary() const;
        bool isNumber() const;
        // As ResultSet::textBytes.
        std::string_view textBytes(std::string &scratch) const;
        // To the next row; only while row() + 1 is below the record count.
        void next();
        // To any row below the record count: a step when it is the next one.
        void moveTo(std::int64_t row);

    private:
        const Column *column;
        std::int64_t current;
        std::uint32_t chunk = 0;
        const char *data = nullptr;
        std::uint64_t header = 0;
        bool binaryKind;
        // The column's rows of the other sort from `current` on.
        const std::int64_t *otherNext;
        const std::int64_t *otherEnd;
    };

private:
    friend class ResultSetBuilder;
    friend class ResultTransfer;
    friend class TransferLayout;
    friend class ResultSetAssembler;
    friend class Cursor;
    ResultSet();
    std::vector<FieldDef> fields;
    // Before the columns: their chunks go before the file they lie in.
    std::unique_ptr<resultstore::ResultSpace> space;
    std::vector<std::unique_ptr<Column>> columns;
    std::int64_t rows = 0;
    std::uint64_t id;
    // While the result arrives: the rows that a read may reach, and the lock
    // that the fetch holds while it moves what a read follows (the chunk
    // and position lists when they grow, a chunk's used size).
    std::atomic<bool> arrivingNow{false};
    std::atomic<std::int64_t> published{0};
    mutable std::shared_mutex lock;
    friend class ReadLock;
};

class RunCancel;
class ChunkSink;

// What a fetch on a worker thread shares with the thread that waits for it:
// the rows stored so far, and the run's cancel (see RunCancel). In a driver
// host, `sink` takes each chunk of the store as soon as it is full.
class ArrivingRows;

struct FetchProgress {
    std::atomic<std::int64_t> rows{0};
    std::atomic<std::uint64_t> diskBytes{0}; // of the result's file, once it spills
    const RunCancel *cancel = nullptr;
    ChunkSink *sink = nullptr;
    // Set while the window shows the rows as they come.
    ArrivingRows *arriving = nullptr;
};

// One value of a row handed over whole (ResultSetBuilder::addRow).
struct RowValue {
    enum Sort : std::uint8_t {
        Null,
        Integer,
        Real,
        Bytes,
        BytesOfOtherSort, // as ResultSetBuilder::addValueOfOtherSort
    };
    Sort sort;
    std::size_t size; // of Bytes and BytesOfOtherSort
    union {
        std::int64_t integer;
        double real;
        const char *data;
    };
};

// Fills a ResultSet row by row: define the fields, then for each row call
// addValue/addNull once per column in order, then endRow().
class ResultSetBuilder
{
public:
    // With `progress`, endRow() publishes the row count and, once a cancel
    // is requested, raises EDriverError "Operation canceled" (SQLSTATE HY008).
    explicit ResultSetBuilder(std::vector<FieldDef> fields, FetchProgress *progress = nullptr);
    ~ResultSetBuilder();

    // A value of kMaxValueBytes or more raises Exception, naming the column
    // and the record; nothing of it is read.
    void addValue(const char *data, std::size_t size);
    // A value that is binary in a column of a text or number kind, or text
    // in a column of a binary kind.
    void addValueOfOtherSort(const char *data, std::size_t size);
    // A number, kept as one in at most 8 bytes whatever the column's kind;
    // its text is made when it is read.
    void addInteger(std::int64_t value);
    void addReal(double value);
    void addNull();
    void endRow();
    // A whole row at once, one value per column, as the calls above and
    // endRow() would store it: a fetch that reads a row's values into an
    // array pays one call a row instead of one a value.
    void addRow(const RowValue *values);
    // A block of `count` rows after those stored, filled column by column
    // (a fetch of whole blocks does that faster): each column's value or
    // NULL for each row of the block in order, offset 0 to count - 1; then
    // endRows(count), which does what endRow() does once. Between rows only.
    void addValueInBlock(int col, std::int64_t offset, const char *data, std::size_t size);
    void addNullInBlock(int col, std::int64_t offset);
    // All `count` values of a column of such a block at once, each kept as
    // it is: the value of row r is lengths[r] bytes at cells + r * width,
    // NULL where lengths[r] is negative.
    void addColumnBlock(int col, const char *cells, std::size_t width, const std::int64_t *lengths, std::int64_t count);
    void endRows(std::int64_t count);
    // Changes a field's kind while its column holds nothing but NULLs, for a
    // database that decides a column's kind from its first value.
    void setFieldKind(int col, FieldKind kind);

    // Hands over the finished result; the builder is empty afterwards.
    std::unique_ptr<ResultSet> finish();

private:
    [[noreturn]] void refuseValue(std::size_t size) const;
    void noteOtherSort(ResultSet::Column &column);
    void rowsStored();
    void publish();
    std::unique_ptr<ResultSet> result;
    // The result's columns, for addRow().
    std::vector<ResultSet::Column *> columnList;
    ArrivingRows *arriving = nullptr;
    int nextColumn = 0;
    FetchProgress *progress;
};
