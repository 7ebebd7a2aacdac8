#include "dataaccess/odbc/OdbcFetch.h"

#include "dataaccess/Errors.h"
#include "dataaccess/odbc/OdbcDiagnostics.h"
#include "dataaccess/odbc/OdbcText.h"
#include "dataaccess/odbc/OdbcTypes.h"
#include "dataaccess/store/ResultMemoryBudget.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace {

// Rows per block (kOdbcBlockRows): large enough that the per-call cost of
// the driver and the driver manager vanishes, small enough that the buffers
// stay in cache. Wide rows get fewer (see blockRowsFor).
// First buffer width (characters or bytes) for a column whose declared size
// is unknown or large; most values are short, and the buffers need not be
// sized for the widest value a column could hold.
constexpr SQLLEN kInitialChars = 128;
// A column whose values overflow grows its buffer up to this many bytes;
// anything longer is read with SQLGetData.
constexpr SQLLEN kMaxCellBytes = 4096;
// Growth stops once the buffers of all columns together would pass this:
// one long value in each of a hundred columns must not cost a block of
// 4 KiB cells per column (the driver touches a page of every cell it fills).
constexpr std::size_t kBlockBudgetBytes = 8u << 20;
// Where rows cut short are fetched again, a column grows its buffer up to
// this many bytes, and blocks get fewer rows to stay within the budget:
// each value longer than that costs a refetch, which seeks from the
// result's first row in MariaDB Connector/ODBC (some 10 ms at a million rows).
constexpr SQLLEN kMaxGrownCellBytes = 1 << 20;
// First chunk size for SQLGetData.
constexpr SQLLEN kChunkBytes = 65536;
// Bytes for a floating-point value's text where every value must fit its
// buffer: a driver may write fewer digits into a smaller buffer without
// reporting a cut (MariaDB's client library does, and writes at most 299
// characters), so this reads as SQLGetData into a large chunk does.
constexpr SQLLEN kFloatTextBytes = 300;

SQLLEN unitSize(SQLSMALLINT cType)
{
    return cType == SQL_C_WCHAR ? SQLLEN(sizeof(SQLWCHAR)) : 1;
}

SQLLEN terminatorSize(SQLSMALLINT cType)
{
    return cType == SQL_C_BINARY || cType == SQL_C_BIT ? 0 : unitSize(cType);
}

void check(SQLRETURN rc, SQLHSTMT stmt, const char *what)
{
    if (!odbcOk(rc))
        throwOdbcError(rc, SQL_HANDLE_STMT, stmt, QString::fromLatin1(what));
}

// Moves the cursor to the next row, or block of rows; false once every row
// has been read.
bool fetchNext(SQLHSTMT stmt)
{
    const SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA)
        return false;
    check(rc, stmt, "SQLFetch");
    return true;
}

// Turns fetched bytes into what the result stores: UTF-16 becomes UTF-8,
// text bound as bytes of the connection's character set becomes UTF-8,
// everything else is kept as it came.
class ValueWriter
{
public:
    ValueWriter(ResultSetBuilder &b, const TextCharset &charset) : builder(b), toUtf8(charset) {}

    // `charsetText`: text bound as bytes (SQL_C_CHAR) of the character set.
    void add(SQLSMALLINT cType, const char *data, std::size_t bytes, bool charsetText = false)
    {
        const std::string_view v = stored(cType, data, bytes, charsetText);
        builder.addValue(v.data(), v.size());
    }
    // Whether a column of this C type stores its bytes as they came.
    bool keepsBytes(SQLSMALLINT cType, bool charsetText) const
    {
        return cType != SQL_C_BIT && cType != SQL_C_WCHAR && (!charsetText || toUtf8.keepsText());
    }
    // As add(), into row `offset` of a block filled column by column.
    void addInBlock(int col, std::int64_t offset, SQLSMALLINT cType, const char *data, std::size_t bytes,
                    bool charsetText)
    {
        const std::string_view v = stored(cType, data, bytes, charsetText);
        builder.addValueInBlock(col, offset, v.data(), v.size());
    }

private:
    // The bytes to store for a fetched value; they may lie in `scratch`.
    std::string_view stored(SQLSMALLINT cType, const char *data, std::size_t bytes, bool charsetText)
    {
        if (cType == SQL_C_BIT) {
            // One byte, 0 or 1: stored as the digit, the text every driver
            // that converts a bit to characters gives.
            return bytes > 0 && data[0] ? "1" : "0";
        }
        if (charsetText)
            return toUtf8.convert(std::string_view(data, bytes), scratch);
        if (cType != SQL_C_WCHAR)
            return {data, bytes};
        const std::size_t units = bytes / sizeof(char16_t);
        if (scratch.size() < units * 3)
            scratch.resize(units * 3);
        // Cells start at multiples of an even width in a new[] block, so the
        // units are aligned.
        const auto *u = reinterpret_cast<const char16_t *>(data);
        return {scratch.data(), utf16ToUtf8(u, units, scratch.data())};
    }

    ResultSetBuilder &builder;
    CharsetToUtf8 toUtf8;
    std::string scratch;
};

// Where a value read with SQLGetData lies, for what is said about it, and
// the most bytes it may take: a value is held whole in memory before it is
// stored, so it may take no more than a result may hold there.
struct ValuePlace {
    const QString &column;
    std::int64_t record;
    std::size_t cap;
};

std::size_t valueCap()
{
    return std::size_t(std::min<std::uint64_t>(ResultSet::kMaxValueBytes, resultstore::resultMemoryBudget()));
}

[[noreturn]] void refuseLength(const ValuePlace &at, SQLLEN reported, SQLLEN given)
{
    // The driver claims more than it could have written (or a length below
    // zero): whatever lies past the buffer is not the value.
    throw Exception(QStringLiteral("The ODBC driver reported a length of %1 bytes for the value in column %2 of "
                                   "record %3, which does not fit the %4 bytes it was given; the driver is at fault")
                        .arg(qint64(reported))
                        .arg(at.column)
                        .arg(at.record)
                        .arg(qint64(given)));
}

[[noreturn]] void refuseSize(const ValuePlace &at, std::optional<std::uint64_t> bytes)
{
    const QString held = resultstore::byteSizeText(at.cap);
    if (bytes)
        throw Exception(QStringLiteral("The value in column %1 of record %2 is %3 long; a value of more than %4 "
                                       "cannot be held")
                            .arg(at.column)
                            .arg(at.record)
                            .arg(resultstore::byteSizeText(*bytes), held));
    throw Exception(QStringLiteral("The value in column %1 of record %2 did not end within %3 (the driver does not "
                                   "tell its length); a value of more than %3 cannot be held")
                        .arg(at.column)
                        .arg(at.record)
                        .arg(held));
}

[[noreturn]] void memoryRanOut(const ValuePlace &at)
{
    throw Exception(QStringLiteral("The value in column %1 of record %2 could not be held: the memory ran out")
                        .arg(at.column)
                        .arg(at.record));
}

// Reads the current row's value of the column whole with SQLGetData into
// out (in the C type's encoding, without terminator). Returns false for NULL.
// chunk is the caller's buffer, kept from call to call: values are read
// many at a time, and allocating and clearing it for each one costs more
// than the read itself. A length the driver reports is never trusted past
// the buffer it was given.
bool getDataWhole(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT cType, std::string &chunk, std::string &out,
                  const ValuePlace &at)
{
    out.clear();
    const SQLLEN term = terminatorSize(cType);
    if (chunk.size() < std::size_t(kChunkBytes))
        chunk.resize(std::size_t(kChunkBytes));
    try {
        for (;;) {
            const SQLLEN chunkBytes = SQLLEN(chunk.size());
            SQLLEN ind = 0;
            SQLRETURN rc = SQLGetData(stmt, col, cType, chunk.data(), chunkBytes, &ind);
            if (rc == SQL_NO_DATA)
                return true; // every part has been read
            check(rc, stmt, "SQLGetData");
            if (ind == SQL_NULL_DATA)
                return false;
            if (ind < 0 && ind != SQL_NO_TOTAL)
                refuseLength(at, ind, chunkBytes);
            const SQLLEN room = chunkBytes - term;
            if (rc == SQL_SUCCESS) {
                // All of it came: it must lie within the buffer.
                if (ind == SQL_NO_TOTAL || ind > room)
                    refuseLength(at, ind, chunkBytes);
                if (out.size() + std::size_t(ind) > at.cap)
                    refuseSize(at, out.size() + std::size_t(ind));
                out.append(chunk.data(), std::size_t(ind));
                return true;
            }
            if (ind != SQL_NO_TOTAL && ind <= room) {
                out.append(chunk.data(), std::size_t(ind));
                return true;
            }
            // Cut at the buffer's end; a text part holds whole units only.
            const SQLLEN got = room - room % unitSize(cType);
            if (ind != SQL_NO_TOTAL && out.size() + std::size_t(ind) > at.cap)
                refuseSize(at, out.size() + std::size_t(ind));
            if (out.size() + std::size_t(got) > at.cap)
                refuseSize(at, std::nullopt);
            out.append(chunk.data(), std::size_t(got));
            // The rest fits in one more call when the driver told its length.
            if (ind != SQL_NO_TOTAL && ind - got + term > chunkBytes)
                chunk.resize(std::size_t(ind - got + term));
        }
    } catch (const std::bad_alloc &) {
        out = std::string();
        memoryRanOut(at);
    }
}

struct BoundColumn {
    SQLSMALLINT cType = SQL_C_CHAR;
    bool charsetText = false; // text bound as bytes of the connection's character set
    SQLLEN width = 0;         // bytes per cell, terminator included
    std::unique_ptr<char[]> data;
    std::unique_ptr<SQLLEN[]> ind;
    SQLLEN longest = 0; // longest overflowing value seen in the last block

    // A length below zero (other than NULL's, which is seen first) is no
    // length at all: the value is not taken from the buffer.
    bool overflows(SQLLEN n) const { return n < 0 || n > width - terminatorSize(cType); }
    // The length of the value in block row r, or SQL_NULL_DATA. A bit is
    // one byte, whatever its length says: MariaDB Connector/ODBC leaves a
    // bound bit's length as it was.
    SQLLEN length(SQLULEN r) const { return cType == SQL_C_BIT && ind[r] != SQL_NULL_DATA ? 1 : ind[r]; }
    bool cutAt(SQLULEN r) const
    {
        const SQLLEN len = length(r);
        return len != SQL_NULL_DATA && overflows(len);
    }
};

// The first buffer width of a column, from its declared size: exact for
// short columns, a modest default for long or unknown ones.
SQLLEN initialWidth(SQLSMALLINT cType, SQLULEN declared)
{
    SQLLEN chars = (declared > 0 && declared <= SQLULEN(kInitialChars)) ? SQLLEN(declared) : kInitialChars;
    if (cType == SQL_C_CHAR)
        chars += 3; // room for a sign, a decimal point or a driver's extra digit
    return chars * unitSize(cType) + terminatorSize(cType);
}

// The width of a cell that holds any value of the column whole, terminator
// included, from its declared size (characters, digits or bytes); 0 when
// no cell of at most kMaxCellBytes is sure to. `cType` is odbcFetchType's;
// text (SQL_C_WCHAR there) is bound as UTF-8 bytes instead.
SQLLEN wholeValueWidth(const FieldDef &f, SQLSMALLINT cType)
{
    if (f.kind == FieldKind::Unknown)
        return 0; // what its size counts is unknown
    const SQLLEN declared = f.size;
    SQLLEN width = 0;
    switch (cType) {
    case SQL_C_BIT: width = 1; break;
    case SQL_C_BINARY: width = std::max<SQLLEN>(declared, 1); break;
    case SQL_C_WCHAR: width = declared * 4 + 1; break; // up to 4 UTF-8 bytes a character
    default:
        // Numbers, dates and times as text: a sign, a decimal point or a
        // driver's extra digit beyond the declared digits.
        width = f.kind == FieldKind::Float ? kFloatTextBytes : declared + 3 + 1;
    }
    return width <= kMaxCellBytes ? width : 0;
}

// Bytes a row takes in the buffers of a block.
std::size_t rowBytesOf(const std::vector<BoundColumn> &cols)
{
    std::size_t rowBytes = sizeof(SQLUSMALLINT); // the row's status
    for (const BoundColumn &c : cols)
        rowBytes += std::size_t(c.width) + sizeof(SQLLEN);
    return rowBytes;
}

// Rows per block for columns of these first widths: at most `maxRows`, and
// few enough that the first buffers take at most half the budget, leaving
// the rest for columns whose values turn out longer. A thousand text columns
// of unknown size would otherwise start with 130 MiB of buffers, each page
// of which the driver touches, for values of a few bytes.
SQLULEN blockRowsFor(const std::vector<BoundColumn> &cols, SQLULEN maxRows, std::size_t budget = kBlockBudgetBytes / 2)
{
    return std::clamp<SQLULEN>(SQLULEN(budget / rowBytesOf(cols)), 1, maxRows);
}

// Binds a new buffer of the given width. The old one is freed only once the
// driver holds the new one: after a failed SQLBindCol the driver still
// points at the old buffer.
void bindColumn(SQLHSTMT stmt, SQLUSMALLINT col, BoundColumn &c, SQLLEN width, SQLULEN rows)
{
    // make_unique_for_overwrite: the driver writes every cell it returns, so
    // the buffer is never cleared.
    auto fresh = std::make_unique_for_overwrite<char[]>(std::size_t(width) * rows);
    check(SQLBindCol(stmt, col, c.cType, fresh.get(), width, c.ind.get()), stmt, "SQLBindCol");
    c.data = std::move(fresh);
    c.width = width;
}

// While alive, the statement may point into our buffers (bound columns,
// rows-fetched count, row status array). Its destructor takes every such
// pointer back from the driver, so it must be declared after the buffers:
// it then runs before they are freed, on every way out, an exception
// included, and before SQLMoreResults moves the statement on.
class BindingScope
{
public:
    explicit BindingScope(SQLHSTMT s) : stmt(s) {}
    BindingScope(const BindingScope &) = delete;
    BindingScope &operator=(const BindingScope &) = delete;
    ~BindingScope()
    {
        // Nothing useful to do if these fail: the statement is freed soon.
        SQLFreeStmt(stmt, SQL_UNBIND);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0);
    }

private:
    SQLHSTMT stmt;
};

// Where rows cut short are refetched: columns whose values did not fit grow
// to hold values of such lengths (up to kMaxGrownCellBytes, and while a
// row's buffers stay within the budget), and blocks get as many rows as the
// budget then allows.
void growBlocks(SQLHSTMT stmt, std::vector<BoundColumn> &cols, SQLULEN &blockRows, SQLULEN maxBlockRows)
{
    std::vector<SQLLEN> widths;
    std::size_t rowBytes = rowBytesOf(cols);
    bool grown = false;
    for (BoundColumn &c : cols) {
        widths.push_back(c.width);
        const SQLLEN longest = std::exchange(c.longest, 0);
        if (longest == 0)
            continue;
        const SQLLEN want
            = std::min(kMaxGrownCellBytes, SQLLEN(std::bit_ceil(std::size_t(longest + terminatorSize(c.cType)))));
        if (want <= c.width || rowBytes + std::size_t(want - c.width) > kBlockBudgetBytes)
            continue;
        rowBytes += std::size_t(want - c.width);
        widths.back() = want;
        grown = true;
    }
    if (!grown)
        return;
    const SQLULEN rows = std::clamp<SQLULEN>(SQLULEN(kBlockBudgetBytes / rowBytes), 1, maxBlockRows);
    for (std::size_t i = 0; i < cols.size(); ++i) {
        // A buffer that keeps its width serves fewer rows as it is.
        if (widths[i] != cols[i].width || rows > blockRows)
            bindColumn(stmt, SQLUSMALLINT(i + 1), cols[i], widths[i], rows);
    }
    check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rows), 0), stmt, "SQLSetStmtAttr");
    blockRows = rows;
}

// What a bound fetch does with a value longer than its buffer.
enum class CutValues {
    ReadWithGetData, // SQLGetData, after SQLSetPos to its row in a block
    Fail,            // every buffer holds any value of its column whole: an error
    RefetchRow,      // its row is fetched again alone (static cursor)
};

// How the columns of a bound fetch start.
struct BoundStart {
    std::vector<BoundColumn> cols; // C type and first width of each
    CutValues cut = CutValues::ReadWithGetData;
};

Exception cannotReadWhole(const QString &column, std::int64_t record)
{
    // Longer than its declared size, or than the driver can give whole; a
    // cut value must not pass.
    return Exception(QStringLiteral("The value in column %1 of record %2 is longer than the column's declared "
                                    "size; the driver cannot read it whole")
                         .arg(column)
                         .arg(record));
}

// Fetches into bound buffers, up to maxBlockRows rows per SQLFetch. A value
// longer than its buffer is dealt with as start.cut says.
std::unique_ptr<ResultSet> fetchBound(SQLHSTMT stmt, std::vector<FieldDef> fields, BoundStart start,
                                      const SQLULEN maxBlockRows, const TextCharset &charset, FetchProgress *progress)
{
    const std::size_t n = fields.size();
    std::vector<BoundColumn> cols = std::move(start.cols);
    const CutValues cut = start.cut;
    SQLULEN blockRows = blockRowsFor(cols, maxBlockRows);
    SQLULEN fetched = 0;
    // Sized for the most rows a block can have: blocks shrink as buffers
    // grow, and the driver keeps pointing here.
    std::vector<SQLUSMALLINT> status(maxBlockRows);
    // A refetched row's cut values, each in a buffer of its full length.
    std::vector<std::unique_ptr<char[]>> wholeData(n);
    std::vector<SQLLEN> wholeInd(n);
    const BindingScope binding(stmt);

    std::size_t boundBytes = 0; // all columns' buffers together
    for (std::size_t i = 0; i < n; ++i) {
        BoundColumn &c = cols[i];
        c.ind = std::make_unique_for_overwrite<SQLLEN[]>(maxBlockRows);
        bindColumn(stmt, SQLUSMALLINT(i + 1), c, c.width, blockRows);
        boundBytes += std::size_t(c.width) * blockRows;
    }

    check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(SQL_BIND_BY_COLUMN), 0), stmt, "SQLSetStmtAttr");
    check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(blockRows), 0), stmt, "SQLSetStmtAttr");
    check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), stmt, "SQLSetStmtAttr");
    check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0), stmt, "SQLSetStmtAttr");

    std::vector<QString> names;
    for (const FieldDef &f : fields)
        names.push_back(f.name);
    const std::size_t cap = valueCap();
    ResultSetBuilder builder(std::move(fields), progress);
    ValueWriter writer(builder, charset);
    std::string chunk, whole;

    // The row's value of each column, from block row r of the buffers, or
    // for a column in `wholeColumns` from its buffer of the value's length.
    const auto readRow = [&](SQLULEN r, std::int64_t record, const std::vector<bool> *wholeColumns) {
        bool positioned = false;
        for (std::size_t i = 0; i < n; ++i) {
            BoundColumn &c = cols[i];
            const bool own = wholeColumns && (*wholeColumns)[i];
            const SQLLEN len = own ? wholeInd[i] : c.length(r);
            if (len == SQL_NULL_DATA) {
                builder.addNull();
            } else if (own) {
                writer.add(c.cType, wholeData[i].get(), std::size_t(len), c.charsetText);
            } else if (len < 0 && len != SQL_NO_TOTAL) {
                refuseLength({names[i], record, cap}, len, c.width);
            } else if (!c.overflows(len)) {
                writer.add(c.cType, c.data.get() + std::size_t(r) * std::size_t(c.width), std::size_t(len),
                           c.charsetText);
            } else if (cut != CutValues::ReadWithGetData) {
                throw cannotReadWhole(names[i], record);
            } else {
                // Longer than the buffer: read the value again whole.
                if (!positioned && blockRows > 1) {
                    check(SQLSetPos(stmt, SQLSETPOSIROW(r + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE), stmt, "SQLSetPos");
                    positioned = true;
                }
                if (getDataWhole(stmt, SQLUSMALLINT(i + 1), c.cType, chunk, whole, {names[i], record, cap}))
                    writer.add(c.cType, whole.data(), whole.size());
                else
                    builder.addNull();
                c.longest = std::max(c.longest, SQLLEN(whole.size()));
            }
        }
        builder.endRow();
    };

    // Fetches record `record` again alone, its values cut short in block
    // row r into buffers of their full lengths, which the driver reported.
    const auto refetchRow = [&](SQLULEN r, std::int64_t record) {
        std::vector<bool> own(n, false);
        for (std::size_t i = 0; i < n; ++i) {
            BoundColumn &c = cols[i];
            if (!c.cutAt(r))
                continue;
            const SQLLEN len = c.length(r);
            if (len < 0)
                throw cannotReadWhole(names[i], record);
            if (std::size_t(len) > cap)
                refuseSize({names[i], record, cap}, std::uint64_t(len));
            const SQLLEN bytes = len + terminatorSize(c.cType);
            try {
                wholeData[i] = std::make_unique_for_overwrite<char[]>(std::size_t(bytes));
            } catch (const std::bad_alloc &) {
                memoryRanOut({names[i], record, cap});
            }
            check(SQLBindCol(stmt, SQLUSMALLINT(i + 1), c.cType, wholeData[i].get(), bytes, &wholeInd[i]), stmt,
                  "SQLBindCol");
            own[i] = true;
        }
        check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0), stmt, "SQLSetStmtAttr");
        const SQLRETURN rc = SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, SQLLEN(record));
        check(rc, stmt, "SQLFetchScroll");
        if (rc == SQL_NO_DATA || fetched != 1 || status[0] == SQL_ROW_ERROR)
            throwOdbcError(SQL_ERROR, SQL_HANDLE_STMT, stmt, QStringLiteral("SQLFetchScroll"));
        // The same row again: a value that does not fit its buffer now has
        // changed under us, and must not pass cut short.
        for (std::size_t i = 0; i < n; ++i) {
            const BoundColumn &c = cols[i];
            const SQLLEN len = own[i] ? wholeInd[i] : c.length(0);
            const bool fits = own[i] ? len == c.length(r) : !c.overflows(len);
            if (len != SQL_NULL_DATA && !fits)
                throw cannotReadWhole(names[i], record);
        }
        readRow(0, record, &own);
        // Back to the block buffers; the caller grows them for such lengths.
        for (std::size_t i = 0; i < n; ++i) {
            if (!own[i])
                continue;
            check(SQLBindCol(stmt, SQLUSMALLINT(i + 1), cols[i].cType, cols[i].data.get(), cols[i].width,
                             cols[i].ind.get()),
                  stmt, "SQLBindCol");
            wholeData[i].reset(); // a long value's copy goes at once
        }
        check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(blockRows), 0), stmt, "SQLSetStmtAttr");
    };

    // A block whose every value came whole and every row without error,
    // stored column by column: each column's cells are written one after
    // the other, and the row's bookkeeping is done once for the block.
    const auto storeWholeBlock = [&]() -> bool {
        for (SQLULEN r = 0; r < fetched; ++r) {
            if (status[r] == SQL_ROW_ERROR || status[r] == SQL_ROW_NOROW)
                return false;
        }
        // As cutAt(), a column at a time: a bit is one byte and never cut.
        // A length below zero other than NULL's (SQL_NO_TOTAL) is left to
        // the reading row by row.
        for (const BoundColumn &c : cols) {
            if (c.cType == SQL_C_BIT)
                continue;
            const SQLLEN *ind = c.ind.get();
            for (SQLULEN r = 0; r < fetched; ++r)
                if (ind[r] != SQL_NULL_DATA && (ind[r] < 0 || c.overflows(ind[r])))
                    return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const BoundColumn &c = cols[i];
            if (writer.keepsBytes(c.cType, c.charsetText)) {
                static_assert(std::is_same_v<SQLLEN, std::int64_t>);
                builder.addColumnBlock(int(i), c.data.get(), std::size_t(c.width), c.ind.get(), std::int64_t(fetched));
                continue;
            }
            const char *cell = c.data.get();
            for (SQLULEN r = 0; r < fetched; ++r, cell += c.width) {
                const SQLLEN len = c.length(r);
                if (len == SQL_NULL_DATA)
                    builder.addNullInBlock(int(i), std::int64_t(r));
                else
                    writer.addInBlock(int(i), std::int64_t(r), c.cType, cell, std::size_t(len), c.charsetText);
            }
        }
        builder.endRows(std::int64_t(fetched));
        return true;
    };

    // Columns whose values did not fit grow for the blocks still to come,
    // within the cap per cell and the budget for all buffers.
    const auto growCut = [&] {
        for (std::size_t i = 0; i < n; ++i) {
            BoundColumn &c = cols[i];
            if (c.longest == 0)
                continue;
            const SQLLEN longest = std::exchange(c.longest, 0);
            const SQLLEN want
                = std::min(kMaxCellBytes, SQLLEN(std::bit_ceil(std::size_t(longest + terminatorSize(c.cType)))));
            if (want <= c.width)
                continue;
            const std::size_t grown = boundBytes + std::size_t(want - c.width) * blockRows;
            if (grown > kBlockBudgetBytes)
                continue;
            bindColumn(stmt, SQLUSMALLINT(i + 1), c, want, blockRows);
            boundBytes = grown;
        }
    };

    // A block with values cut short, each read again whole with SQLGetData
    // (after SQLSetPos to its row): stored column by column all the same,
    // a cut value in its turn, so that one long value in a block does not
    // send all of its rows the slow way. False, with nothing stored, where
    // a row failed or a length is no length: reading row by row says so.
    const auto storeBlockReadingCut = [&](std::int64_t before) -> bool {
        if (cut != CutValues::ReadWithGetData)
            return false;
        for (SQLULEN r = 0; r < fetched; ++r) {
            if (status[r] == SQL_ROW_ERROR || status[r] == SQL_ROW_NOROW)
                return false;
        }
        for (const BoundColumn &c : cols) {
            for (SQLULEN r = 0; r < fetched; ++r) {
                const SQLLEN len = c.length(r);
                if (len < 0 && len != SQL_NULL_DATA && len != SQL_NO_TOTAL)
                    return false;
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            BoundColumn &c = cols[i];
            bool anyCut = false;
            for (SQLULEN r = 0; r < fetched && !anyCut; ++r)
                anyCut = c.cutAt(r);
            if (!anyCut && writer.keepsBytes(c.cType, c.charsetText)) {
                builder.addColumnBlock(int(i), c.data.get(), std::size_t(c.width), c.ind.get(), std::int64_t(fetched));
                continue;
            }
            const char *cell = c.data.get();
            for (SQLULEN r = 0; r < fetched; ++r, cell += c.width) {
                const SQLLEN len = c.length(r);
                if (len == SQL_NULL_DATA) {
                    builder.addNullInBlock(int(i), std::int64_t(r));
                } else if (!c.overflows(len)) {
                    writer.addInBlock(int(i), std::int64_t(r), c.cType, cell, std::size_t(len), c.charsetText);
                } else {
                    if (blockRows > 1)
                        check(SQLSetPos(stmt, SQLSETPOSIROW(r + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE), stmt,
                              "SQLSetPos");
                    const std::int64_t record = before + std::int64_t(r) + 1;
                    if (getDataWhole(stmt, SQLUSMALLINT(i + 1), c.cType, chunk, whole, {names[i], record, cap}))
                        writer.addInBlock(int(i), std::int64_t(r), c.cType, whole.data(), whole.size(), false);
                    else
                        builder.addNullInBlock(int(i), std::int64_t(r));
                    c.longest = std::max(c.longest, SQLLEN(whole.size()));
                }
            }
        }
        builder.endRows(std::int64_t(fetched));
        return true;
    };

    std::int64_t before = 0; // records of the result before the current block
    while (fetchNext(stmt)) {
        if (storeWholeBlock()) {
            before += std::int64_t(fetched);
            continue;
        }
        if (storeBlockReadingCut(before)) {
            before += std::int64_t(fetched);
            growCut();
            continue;
        }
        std::optional<SQLULEN> cutRow;
        for (SQLULEN r = 0; r < fetched; ++r) {
            if (status[r] == SQL_ROW_NOROW)
                continue;
            const std::int64_t record = before + std::int64_t(r) + 1;
            if (status[r] == SQL_ROW_ERROR)
                throwOdbcError(SQL_ERROR, SQL_HANDLE_STMT, stmt, QStringLiteral("SQLFetch"));
            if (cut == CutValues::RefetchRow
                && std::any_of(cols.begin(), cols.end(), [r](const BoundColumn &c) { return c.cutAt(r); })) {
                cutRow = r;
                break;
            }
            readRow(r, record, nullptr);
        }
        if (cutRow) {
            // Every value cut short in this block tells how far buffers grow.
            for (SQLULEN r = *cutRow; r < fetched; ++r) {
                for (BoundColumn &c : cols) {
                    if (status[r] != SQL_ROW_NOROW && c.cutAt(r) && c.length(r) != SQL_NO_TOTAL)
                        c.longest = std::max(c.longest, c.length(r));
                }
            }
            const std::int64_t record = before + std::int64_t(*cutRow) + 1;
            refetchRow(*cutRow, record);
            // The next block starts after the refetched row.
            before = record;
        } else {
            before += std::int64_t(fetched);
        }
        if (cut == CutValues::RefetchRow) {
            growBlocks(stmt, cols, blockRows, maxBlockRows);
            continue;
        }
        growCut();
    }
    return builder.finish();
}

// Buffers sized for the usual values, growing for longer ones; a value
// longer than its buffer is completed with SQLGetData.
BoundStart growingStart(const std::vector<FieldDef> &fields, const std::vector<SQLSMALLINT> &sqlTypes)
{
    BoundStart start;
    start.cols.resize(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        BoundColumn &c = start.cols[i];
        c.cType = odbcFetchType(sqlTypes[i]);
        c.width = initialWidth(c.cType, SQLULEN(std::max(fields[i].size, 0)));
    }
    return start;
}

// Buffers that hold every value whole, text as bytes of the connection's
// character set; none when a column's declared size does not bound its
// values closely enough.
std::optional<BoundStart> wholeValueStart(const std::vector<FieldDef> &fields, const std::vector<SQLSMALLINT> &sqlTypes)
{
    BoundStart start;
    start.cut = CutValues::Fail;
    start.cols.resize(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        BoundColumn &c = start.cols[i];
        const SQLSMALLINT cType = odbcFetchType(sqlTypes[i]);
        c.width = wholeValueWidth(fields[i], cType);
        if (c.width == 0)
            return std::nullopt;
        c.charsetText = cType == SQL_C_WCHAR;
        c.cType = c.charsetText ? SQL_C_CHAR : cType;
    }
    return start;
}

// Buffers that hold every value whole where the declared size bounds it
// (the driver may shorten a number's text to fit without saying so), and
// sized for the usual values elsewhere; text as bytes of the connection's
// character set, whose cut values come with their full length.
BoundStart refetchStart(const std::vector<FieldDef> &fields, const std::vector<SQLSMALLINT> &sqlTypes)
{
    BoundStart start;
    start.cut = CutValues::RefetchRow;
    start.cols.resize(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        BoundColumn &c = start.cols[i];
        const SQLSMALLINT cType = odbcFetchType(sqlTypes[i]);
        c.charsetText = cType == SQL_C_WCHAR;
        c.cType = c.charsetText ? SQL_C_CHAR : cType;
        c.width = wholeValueWidth(fields[i], cType);
        if (c.width == 0)
            c.width = initialWidth(c.cType, SQLULEN(std::max(fields[i].size, 0)));
    }
    return start;
}

std::unique_ptr<ResultSet> fetchRows(SQLHSTMT stmt, std::vector<FieldDef> fields,
                                     const std::vector<SQLSMALLINT> &sqlTypes, FetchProgress *progress)
{
    const std::size_t n = fields.size();
    std::vector<QString> names;
    for (const FieldDef &f : fields)
        names.push_back(f.name);
    const std::size_t cap = valueCap();
    ResultSetBuilder builder(std::move(fields), progress);
    ValueWriter writer(builder, TextCharset());
    std::string chunk, whole;
    for (std::int64_t record = 1; fetchNext(stmt); ++record) {
        for (std::size_t i = 0; i < n; ++i) {
            const SQLSMALLINT cType = odbcFetchType(sqlTypes[i]);
            if (getDataWhole(stmt, SQLUSMALLINT(i + 1), cType, chunk, whole, {names[i], record, cap}))
                writer.add(cType, whole.data(), whole.size());
            else
                builder.addNull();
        }
        builder.endRow();
    }
    return builder.finish();
}

} // namespace

std::vector<FieldDef> describeOdbcColumns(SQLHSTMT stmt, SQLSMALLINT columnCount, std::vector<SQLSMALLINT> *sqlTypes)
{
    std::vector<FieldDef> fields;
    fields.reserve(std::size_t(columnCount));
    for (SQLUSMALLINT col = 1; col <= SQLUSMALLINT(columnCount); ++col) {
        std::vector<SQLWCHAR> name(256);
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLRETURN rc = SQLDescribeColW(stmt, col, name.data(), SQLSMALLINT(name.size()), &nameLen, &type, &size,
                                       &digits, &nullable);
        check(rc, stmt, "SQLDescribeCol");
        if (nameLen >= SQLSMALLINT(name.size())) {
            name.resize(std::size_t(nameLen) + 1);
            check(SQLDescribeColW(stmt, col, name.data(), SQLSMALLINT(name.size()), &nameLen, &type, &size, &digits,
                                  &nullable),
                  stmt, "SQLDescribeCol");
        }
        FieldDef f;
        // Some drivers (libsqliteodbc) count the name's UTF-8 bytes rather
        // than its characters: the name ends at the first NUL all the same.
        const auto *n16 = reinterpret_cast<const char16_t *>(name.data());
        const std::size_t len = std::min<std::size_t>(std::size_t(std::max<SQLSMALLINT>(nameLen, 0)), name.size() - 1);
        f.name = QString::fromUtf16(n16, qsizetype(std::find(n16, n16 + len, u'\0') - n16));
        f.kind = odbcFieldKind(type);
        f.size = int(std::min<SQLULEN>(size, SQLULEN(INT32_MAX)));
        if (f.kind == FieldKind::Decimal || f.kind == FieldKind::Float) {
            f.precision = f.size;
            f.scale = digits;
        }
        fields.push_back(std::move(f));
        if (sqlTypes)
            sqlTypes->push_back(type);
    }
    return fields;
}

std::unique_ptr<ResultSet> fetchOdbcResult(SQLHSTMT stmt, OdbcGetData mode, FetchProgress *progress,
                                           const TextCharset &charset, SQLULEN maxBlockRows)
{
    SQLSMALLINT columnCount = 0;
    check(SQLNumResultCols(stmt, &columnCount), stmt, "SQLNumResultCols");
    std::vector<SQLSMALLINT> sqlTypes;
    std::vector<FieldDef> fields = describeOdbcColumns(stmt, columnCount, &sqlTypes);
    maxBlockRows = std::max<SQLULEN>(maxBlockRows, 1);
    if (mode == OdbcGetData::RefetchCutRows) {
        BoundStart start = refetchStart(fields, sqlTypes); // before fields is moved away
        return fetchBound(stmt, std::move(fields), std::move(start), maxBlockRows, charset, progress);
    }
    if (mode == OdbcGetData::WholeValueBlocks) {
        std::optional<BoundStart> start = wholeValueStart(fields, sqlTypes);
        if (start)
            return fetchBound(stmt, std::move(fields), std::move(*start), maxBlockRows, charset, progress);
        return fetchRows(stmt, std::move(fields), sqlTypes, progress);
    }
    if (mode == OdbcGetData::RowByRow)
        return fetchRows(stmt, std::move(fields), sqlTypes, progress);
    const SQLULEN blockRows = mode == OdbcGetData::BlockAndBound ? maxBlockRows : 1;
    BoundStart start = growingStart(fields, sqlTypes); // before fields is moved away
    return fetchBound(stmt, std::move(fields), std::move(start), blockRows, charset, progress);
}
