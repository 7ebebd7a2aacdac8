#include "dataaccess/host/ResultTransfer.h"

#include "dataaccess/Errors.h"
#include "dataaccess/store/ResultColumn.h"
#include "dataaccess/store/ResultMemoryBudget.h"

#include <QDataStream>
#include <QIODevice>

using namespace resultstore;

namespace {
[[noreturn]] void badTransfer()
{
    throw Exception(QStringLiteral("The driver host sent a result that does not fit together"));
}

// Reads the fields as fieldsPayload() wrote them into `fields`, which has
// their number already.
void readFields(QDataStream &s, std::vector<FieldDef> &fields)
{
    for (FieldDef &f : fields) {
        qint32 kind = 0;
        s >> f.name >> kind >> f.size >> f.precision >> f.scale;
        if (kind < 0 || kind > qint32(FieldKind::Unknown))
            badTransfer();
        f.kind = FieldKind(kind);
    }
    if (s.status() != QDataStream::Ok)
        badTransfer();
}

template <typename T>
std::vector<T> takeRaw(const QByteArray &in, qsizetype &at)
{
    std::uint64_t n = 0;
    if (in.size() - at < qsizetype(sizeof n))
        badTransfer();
    std::memcpy(&n, in.constData() + at, sizeof n);
    at += qsizetype(sizeof n);
    if (n > std::uint64_t(in.size() - at) / sizeof(T))
        badTransfer();
    std::vector<T> v(n);
    if (n) // an empty vector's data() may be null, which memcpy must not get
        std::memcpy(v.data(), in.constData() + at, n * sizeof(T));
    at += qsizetype(n * sizeof(T));
    return v;
}
} // namespace

void ResultTransfer::handRemainingChunks(ResultSet &result, ChunkSink &sink)
{
    for (auto &column : result.columns) {
        column->sink = &sink;
        for (Chunk &c : column->chunks)
            if (c.data)
                column->hand(c);
    }
}

// Per column: the count and the sizes of its chunks, the count and the
// positions, the count and the rows of the other sort, whether it holds
// numbers (without which a number would read as its header's bytes).
TransferLayout::TransferLayout(const ResultSet &result) : head(ResultTransfer::fieldsPayload(result.fields))
{
    const std::int64_t rows = result.rows;
    head.append(reinterpret_cast<const char *>(&rows), sizeof rows);
    pieces.emplace_back(head.constData(), std::size_t(head.size()));
    // Sized once: the parts point into these.
    columns.resize(result.columns.size());
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const auto &column = *result.columns[k];
        ColumnHead &h = columns[k];
        h.chunks.reserve(column.chunks.size() + 2);
        h.chunks.push_back(column.chunks.size());
        for (const Chunk &c : column.chunks)
            h.chunks.push_back(c.used);
        h.chunks.push_back(column.index.size());
        h.otherCount = column.otherSort.size();
        h.hasNumbers = char(column.hasNumbers);
        pieces.emplace_back(reinterpret_cast<const char *>(h.chunks.data()), h.chunks.size() * sizeof(std::uint64_t));
        pieces.emplace_back(reinterpret_cast<const char *>(column.index.data()), column.index.size() * sizeof(Pos));
        pieces.emplace_back(reinterpret_cast<const char *>(&h.otherCount), sizeof h.otherCount);
        pieces.emplace_back(reinterpret_cast<const char *>(column.otherSort.data()),
                            column.otherSort.size() * sizeof(std::int64_t));
        pieces.emplace_back(&h.hasNumbers, 1);
    }
}

QByteArray TransferLayout::bytes() const
{
    QByteArray out;
    for (const auto &[data, size] : pieces)
        out.append(data, qsizetype(size));
    return out;
}

QByteArray ResultTransfer::fieldsPayload(const std::vector<FieldDef> &fields)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << quint32(fields.size());
    for (const FieldDef &f : fields)
        s << f.name << qint32(f.kind) << qint32(f.size) << qint32(f.precision) << qint32(f.scale);
    return out;
}

std::vector<FieldDef> ResultTransfer::fieldsFromPayload(const QByteArray &payload)
{
    QDataStream s(payload);
    quint32 n = 0;
    s >> n;
    if (n > quint32(payload.size()))
        badTransfer();
    std::vector<FieldDef> fields(n);
    readFields(s, fields);
    return fields;
}

ResultSetAssembler::ResultSetAssembler(std::vector<FieldDef> fields, std::atomic<std::uint64_t> *diskBytes,
                                       ArrivingRows *a)
    : result(new ResultSet), placed(fields.size()), arriving(a), walked(fields.size())
{
    // The chunks from the host take the same memory budget as a fetch in
    // this process, and past it go to the same kind of file.
    result->space = std::make_unique<ResultSpace>(resultMemoryBudget(), diskBytes, &result->rows);
    // A chunk from the host is written at once, whole: the pages of ours
    // need not be there before, and a column's chunk being filled holds
    // only what came. So our chunks may be as large as the spill file's,
    // within the columns' share of the filling budget.
    result->space->mapLazily();
    result->columns.reserve(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto column = std::make_unique<ResultSet::Column>(fields.size(), *result->space);
        column->hugeChunks = false;
        column->maxChunk = std::max<std::size_t>(
            std::min(kSpillChunk, kFillingBudget / std::max<std::size_t>(fields.size(), 1)), kMaxChunk / 16);
        result->columns.push_back(std::move(column));
    }
    result->fields = std::move(fields);
    if (arriving) {
        result->arrivingNow.store(true, std::memory_order_release);
        for (auto &column : result->columns)
            column->shared = &result->lock;
        arriving->begin(result.get());
    }
}

// A result given up part-way may still be on screen: it goes when the
// window lets go of it.
ResultSetAssembler::~ResultSetAssembler()
{
    if (arriving && result)
        arriving->keep(std::move(result));
}

void ResultSetAssembler::chunkFilled(int column)
{
    if (!arriving)
        return;
    auto &c = *result->columns[std::size_t(column)];
    const Placed &last = placed[std::size_t(column)].back();
    Walked &w = walked[std::size_t(column)];
    // Every kGroup-th cell's place, as the host's layout will give it.
    const char *const base = c.chunks[last.chunk].data;
    const char *p = base + last.offset;
    const char *const end = p + last.size;
    bool numbers = false;
    while (p < end) {
        if (w.cells % kGroup == 0) {
            if (c.index.size() == c.index.capacity())
                c.growIndex();
            c.index.push_back({last.chunk, std::uint32_t(p - base)});
        }
        // A header cut short by the chunk's end is a fault of the transfer.
        const char *q = p;
        while (q < end && (std::uint8_t(*q) & 0x80))
            ++q;
        if (q >= end || q - p >= 10)
            badTransfer();
        std::uint64_t header = 0;
        p = getVarint(p, header);
        numbers = numbers || isNumberHeader(header);
        if (std::size_t(end - p) < payloadSize(header))
            badTransfer();
        p += payloadSize(header);
        ++w.cells;
    }
    if (numbers)
        c.markNumbers();
    c.seal();
    publishArrived();
}

// The rows that every column holds so far.
void ResultSetAssembler::publishArrived()
{
    std::int64_t rows = walked.empty() ? 0 : walked.front().cells;
    for (const Walked &w : walked)
        rows = std::min(rows, w.cells);
    if (rows > result->published.load(std::memory_order_relaxed))
        result->published.store(rows, std::memory_order_release);
}

void ResultSetAssembler::noteRows(std::int64_t rows)
{
    result->rows = rows;
}

int ResultSetAssembler::columnCount() const
{
    return result->fieldCount();
}

char *ResultSetAssembler::addChunk(int column, std::size_t size)
{
    // Offsets within a chunk are 32-bit.
    if (column < 0 || column >= result->fieldCount() || size > 0xFFFFFFFFu)
        badTransfer();
    auto &c = *result->columns[std::size_t(column)];
    // Cells never span chunks, and a chunk from the host holds whole cells:
    // it goes whole behind the cells before it, or starts a chunk of ours.
    if (c.chunks.empty() || c.curCap - c.curUsed < size)
        c.newChunk(std::max<std::size_t>(size, 1));
    placed[std::size_t(column)].push_back({std::uint32_t(c.chunks.size() - 1), std::uint32_t(c.curUsed), size});
    char *to = c.cur + c.curUsed;
    c.curUsed += size;
    return to;
}

std::unique_ptr<ResultSet> ResultSetAssembler::finish(const QByteArray &layout)
{
    // Rows on screen are read while this runs: the window completes the
    // result (ResultSet::endArrival) once the fetch has ended.
    const std::unique_lock<std::shared_mutex> guard
        = arriving ? std::unique_lock(result->lock) : std::unique_lock<std::shared_mutex>();
    // The layout starts with the fields as they ended (a kind may be
    // settled by the first value).
    QDataStream s(layout);
    quint32 n = 0;
    s >> n;
    if (n != quint32(result->fieldCount()))
        badTransfer();
    readFields(s, result->fields);
    qsizetype at = qsizetype(s.device()->pos());
    std::int64_t rows = 0;
    if (layout.size() - at < qsizetype(sizeof rows))
        badTransfer();
    std::memcpy(&rows, layout.constData() + at, sizeof rows);
    at += qsizetype(sizeof rows);
    if (rows < 0)
        badTransfer();
    const std::size_t groups = std::size_t((rows + kGroup - 1) / kGroup);
    for (std::size_t k = 0; k < result->columns.size(); ++k) {
        auto &column = result->columns[k];
        const std::vector<Placed> &from = placed[k];
        const auto used = takeRaw<std::uint64_t>(layout, at);
        std::vector<Pos> index = takeRaw<Pos>(layout, at);
        column->otherSort = takeRaw<std::int64_t>(layout, at);
        if (used.size() != from.size() || index.size() != groups || at >= layout.size() || std::uint8_t(layout[at]) > 1)
            badTransfer();
        // Rows shown as they came keep the positions found on the way,
        // which name the same cells.
        if (arriving && column->index.size() != groups)
            badTransfer();
        column->hasNumbers = layout[at++] != 0;
        for (std::size_t i = 0; i < used.size(); ++i)
            if (used[i] != from[i].size)
                badTransfer();
        // The host's positions name its own chunks; ours hold them at an
        // offset. A position at a chunk's end reads on in the next one,
        // which is where the next chunk from the host begins.
        for (Pos &p : index) {
            if (p.chunk >= from.size() || p.offset > from[p.chunk].size)
                badTransfer();
            p = {from[p.chunk].chunk, from[p.chunk].offset + p.offset};
        }
        if (arriving) {
            column->seal();
        } else {
            column->index = std::move(index);
            column->complete();
        }
    }
    if (at != layout.size() || (arriving && rows != result->published.load(std::memory_order_relaxed)))
        badTransfer();
    result->rows = rows;
    return std::move(result);
}
