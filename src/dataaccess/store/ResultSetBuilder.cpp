// Filling a result row by row, and publishing the fetch's progress.
#include "dataaccess/store/ArrivingRows.h"
#include "dataaccess/Errors.h"
#include "dataaccess/store/ResultColumn.h"
#include "dataaccess/store/ResultMemoryBudget.h"
#include "dataaccess/RunCancel.h"

#include <limits>

using namespace resultstore;

ResultSetBuilder::ResultSetBuilder(std::vector<FieldDef> fields, FetchProgress *progress)
    : result(new ResultSet), progress(progress)
{
    // The budget is decided once, as the fetch starts: the memory that is
    // free now is what this result may use. A driver host hands every full
    // chunk on and frees it, so its store never grows: the window's store,
    // which receives the chunks, is the one that spills.
    const bool handsOn = progress && progress->sink;
    result->space
        = std::make_unique<ResultSpace>(handsOn ? std::numeric_limits<std::uint64_t>::max() : resultMemoryBudget(),
                                        progress ? &progress->diskBytes : nullptr, &result->rows);
    result->columns.reserve(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        result->columns.push_back(std::make_unique<ResultSet::Column>(fields.size(), *result->space));
    result->fields = std::move(fields);
    for (auto &column : result->columns)
        columnList.push_back(column.get());
    if (progress && progress->sink) {
        for (std::size_t i = 0; i < result->columns.size(); ++i) {
            auto &column = *result->columns[i];
            column.sink = progress->sink;
            column.number = int(i);
            column.maxChunk = std::min(column.maxChunk, kTransferChunk);
            column.hugeChunks = false;
        }
        progress->sink->fetchBegins(result->fields);
    } else if (progress && progress->arriving) {
        arriving = progress->arriving;
        result->arrivingNow.store(true, std::memory_order_release);
        for (auto &column : result->columns)
            column->shared = &result->lock;
        arriving->begin(result.get());
    }
}

// A result given up part-way may still be on screen: it goes when the
// window lets go of it.
ResultSetBuilder::~ResultSetBuilder()
{
    if (arriving && result)
        arriving->keep(std::move(result));
}

// Makes the rows stored so far readable from the window's thread: each
// column's used size, then the count. A few stores a row; asking the
// fetch for them would leave a stalled source's last rows unseen.
void ResultSetBuilder::publish()
{
    for (auto &c : result->columns)
        c->seal();
    result->published.store(result->rows, std::memory_order_release);
}

namespace {
[[noreturn, gnu::cold]] void raiseCanceled()
{
    throw EDriverError(QStringLiteral("Operation canceled"), 0, QStringLiteral("HY008"));
}
} // namespace

// Inline: it runs for every row.
inline void ResultSetBuilder::rowsStored()
{
    if (!progress)
        return;
    progress->rows.store(result->rows, std::memory_order_relaxed);
    if (arriving)
        publish();
    if (progress->cancel && progress->cancel->requested()) [[unlikely]]
        raiseCanceled();
}

void ResultSetBuilder::refuseValue(std::size_t size) const
{
    throw Exception(QStringLiteral("The value in column %1 of record %2 is %3 bytes long; values of 4 GiB "
                                   "or more cannot be shown")
                        .arg(result->fields[std::size_t(nextColumn)].name)
                        .arg(result->rows + 1)
                        .arg(quint64(size)));
}

void ResultSetBuilder::addValue(const char *data, std::size_t size)
{
    assert(result && nextColumn < result->fieldCount());
    if (size > ResultSet::kMaxValueBytes) [[unlikely]]
        refuseValue(size);
    result->columns[std::size_t(nextColumn++)]->append(result->rows, std::uint64_t(size) + kBytesHeader, data, size);
}

void ResultSetBuilder::addInteger(std::int64_t value)
{
    assert(result && nextColumn < result->fieldCount());
    result->columns[std::size_t(nextColumn++)]->appendInteger(result->rows, value);
}

void ResultSetBuilder::addReal(double value)
{
    assert(result && nextColumn < result->fieldCount());
    result->columns[std::size_t(nextColumn++)]->appendReal(result->rows, value);
}

void ResultSetBuilder::addValueOfOtherSort(const char *data, std::size_t size)
{
    assert(result && nextColumn < result->fieldCount());
    ResultSet::Column &column = *result->columns[std::size_t(nextColumn)];
    addValue(data, size);
    noteOtherSort(column);
}

void ResultSetBuilder::noteOtherSort(ResultSet::Column &column)
{
    // A reader's search of the list follows its end: it moves under the
    // lock while the result arrives (values of the other sort are few).
    const auto guard = column.moving();
    column.otherSort.push_back(result->rows);
}

void ResultSetBuilder::addRow(const RowValue *values)
{
    assert(result && nextColumn == 0);
    const std::int64_t row = result->rows;
    ResultSet::Column *const *columns = columnList.data();
    const int n = int(columnList.size());
    for (int i = 0; i < n; ++i) {
        const RowValue &v = values[i];
        ResultSet::Column &column = *columns[i];
        switch (v.sort) {
        case RowValue::Integer: column.appendInteger(row, v.integer); break;
        case RowValue::Real: column.appendReal(row, v.real); break;
        case RowValue::Null: column.append(row, 0, nullptr, 0); break;
        case RowValue::Bytes:
        case RowValue::BytesOfOtherSort:
            if (v.size > ResultSet::kMaxValueBytes) [[unlikely]] {
                nextColumn = i; // for the message
                refuseValue(v.size);
            }
            column.append(row, std::uint64_t(v.size) + kBytesHeader, v.data, v.size);
            if (v.sort == RowValue::BytesOfOtherSort) [[unlikely]]
                noteOtherSort(column);
            break;
        }
    }
    ++result->rows;
    rowsStored();
}

void ResultSetBuilder::addNull()
{
    assert(result && nextColumn < result->fieldCount());
    result->columns[std::size_t(nextColumn++)]->append(result->rows, 0, nullptr, 0);
}

void ResultSetBuilder::addValueInBlock(int col, std::int64_t offset, const char *data, std::size_t size)
{
    // A block's values are at most a bound buffer's size.
    assert(result && nextColumn == 0 && col >= 0 && col < result->fieldCount() && size <= ResultSet::kMaxValueBytes);
    result->columns[std::size_t(col)]->append(result->rows + offset, std::uint64_t(size) + kBytesHeader, data, size);
}

void ResultSetBuilder::addNullInBlock(int col, std::int64_t offset)
{
    assert(result && nextColumn == 0 && col >= 0 && col < result->fieldCount());
    result->columns[std::size_t(col)]->append(result->rows + offset, 0, nullptr, 0);
}

void ResultSetBuilder::addColumnBlock(int col, const char *cells, std::size_t width, const std::int64_t *lengths,
                                      std::int64_t count)
{
    assert(result && nextColumn == 0 && col >= 0 && col < result->fieldCount());
    ResultSet::Column &column = *result->columns[std::size_t(col)];
    const std::int64_t first = result->rows;
    for (std::int64_t r = 0; r < count; ++r, cells += width) {
        const std::int64_t len = lengths[r];
        if (len < 0)
            column.append(first + r, 0, nullptr, 0);
        else
            column.append(first + r, std::uint64_t(len) + kBytesHeader, cells, std::size_t(len));
    }
}

void ResultSetBuilder::endRows(std::int64_t count)
{
    assert(result && nextColumn == 0);
    result->rows += count;
    rowsStored();
}

void ResultSetBuilder::setFieldKind(int col, FieldKind kind)
{
    assert(result && col >= 0 && col < result->fieldCount());
    assert(result->columns[std::size_t(col)]->otherSort.empty());
    const std::unique_lock<std::shared_mutex> guard
        = arriving ? std::unique_lock(result->lock) : std::unique_lock<std::shared_mutex>();
    result->fields[std::size_t(col)].kind = kind;
}

void ResultSetBuilder::endRow()
{
    assert(result);
    // A short row would shift every later cell of the missing columns.
    while (nextColumn < result->fieldCount())
        addNull();
    nextColumn = 0;
    ++result->rows;
    rowsStored();
}

std::unique_ptr<ResultSet> ResultSetBuilder::finish()
{
    if (!result)
        return nullptr;
    assert(nextColumn == 0); // no row left half-filled
    // In a driver host every chunk is handed on at once: trimming the last
    // ones and shrinking the positions would be copies for nothing.
    const bool handsOn = progress && progress->sink;
    // A result on screen is read while this runs: the window completes it
    // (ResultSet::endArrival) once the fetch has ended.
    const std::unique_lock<std::shared_mutex> guard
        = arriving ? std::unique_lock(result->lock) : std::unique_lock<std::shared_mutex>();
    for (auto &c : result->columns) {
        assert(c->index.size() == std::size_t((result->rows + kGroup - 1) / kGroup));
        if (handsOn || arriving)
            c->seal();
        else
            c->complete();
    }
    if (handsOn)
        progress->sink->fetchEnds(*result);
    if (arriving)
        result->published.store(result->rows, std::memory_order_release);
    return std::move(result);
}
