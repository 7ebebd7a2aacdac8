#include "dataaccess/ResultSet.h"

#include "dataaccess/Errors.h"
#include "dataaccess/RunCancel.h"
#include "dataaccess/Utf8Text.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

// Cell layout, per column: a varint header, then the value's bytes.
// Header 0 is NULL; header n > 0 is a value of n - 1 bytes. A cell never
// spans two chunks, so bytes() can hand out a view into the chunk. Chunks
// are append-only and never reallocated; a reader that reaches the used end
// of a chunk continues at the start of the next one. Every kGroup rows the
// position of the cell is recorded, so a random read walks at most
// kGroup - 1 short headers. Offsets within a chunk are 32-bit, which is why
// a value must stay below 4 GiB. When the result is complete, the unused
// tail of each column's last chunk is given back.
//
// Invariants are checked with assert() in debug builds, as SQLite does.
namespace {
constexpr std::int64_t kGroup = 32;
constexpr std::size_t kFirstChunk = 256;
constexpr std::size_t kMaxChunk = 1024 * 1024;
// Chunks from this size on are mapped with their pages populated in one
// call: taking a page fault per 4 KiB while filling them cost more than the
// copying itself.
constexpr std::size_t kMappedChunk = 128 * 1024;
// Once a column holds this much, it grows by transparent huge pages: one
// fault per 2 MiB instead of 512 (measured: the store then costs about a
// tenth of what it does with ordinary pages). The last, partly filled chunk
// of a column is the fixed overhead this buys.
constexpr std::size_t kHugeChunk = 2 * 1024 * 1024;
// Every column's chunk in progress is resident before it is full, so across
// a wide result the tails add up (200 columns x 2 MiB is more than the
// values of 40,000 rows of 80 bytes). The columns share this much for the
// chunks they fill at a time; a narrow result keeps the large chunks.
constexpr std::size_t kFillingBudget = 64 * 1024 * 1024;

enum class ChunkKind : std::uint8_t { Heap, Mapped, Huge };

struct Chunk {
    char *data;
    std::size_t capacity;
    std::size_t used;
    ChunkKind kind;
};

char *mapPages(std::size_t size, int extraFlags)
{
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | extraFlags, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<char *>(p);
}

// A 2 MiB region aligned to 2 MiB, so the kernel can back it by one huge
// page. Where huge pages are off, madvise fails and ordinary pages serve.
char *mapHugeChunk()
{
    char *raw = mapPages(2 * kHugeChunk, 0);
    const std::uintptr_t addr = reinterpret_cast<std::uintptr_t>(raw);
    char *aligned = reinterpret_cast<char *>((addr + kHugeChunk - 1) & ~std::uintptr_t(kHugeChunk - 1));
    if (aligned > raw)
        munmap(raw, std::size_t(aligned - raw));
    munmap(aligned + kHugeChunk, std::size_t(raw + 2 * kHugeChunk - (aligned + kHugeChunk)));
    madvise(aligned, kHugeChunk, MADV_HUGEPAGE); // a hint only; failure leaves ordinary pages
    return aligned;
}

Chunk allocateChunk(std::size_t size, bool huge)
{
    if (huge)
        return {mapHugeChunk(), kHugeChunk, 0, ChunkKind::Huge};
    if (size >= kMappedChunk)
        return {mapPages(size, MAP_POPULATE), size, 0, ChunkKind::Mapped};
    return {new char[size], size, 0, ChunkKind::Heap}; // uninitialised on purpose
}

void freeChunk(const Chunk &c)
{
    if (!c.data)
        return;
    if (c.kind == ChunkKind::Heap)
        delete[] c.data;
    else
        munmap(c.data, c.capacity);
}

// A chunk of just the used bytes of `c`, which is freed. The copy is made
// in ordinary pages: a huge page is not split up by unmapping part of it
// until the kernel gets round to it.
Chunk trimmedChunk(const Chunk &c)
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    if (c.capacity - c.used < page)
        return c;
    Chunk small;
    if (c.used < kMappedChunk) {
        small = {new char[std::max<std::size_t>(c.used, 1)], std::max<std::size_t>(c.used, 1), c.used,
                 ChunkKind::Heap};
    } else {
        const std::size_t size = (c.used + page - 1) / page * page;
        small = {mapPages(size, 0), size, c.used, ChunkKind::Mapped};
    }
    std::memcpy(small.data, c.data, c.used);
    freeChunk(c);
    return small;
}

// Copies with fixed-size moves that the compiler inlines; for the short
// values of a typical result a call to memcpy costs more than the copy.
inline void copyShort(char *to, const char *from, std::size_t size)
{
    if (size >= 8 && size <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4 && size < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size < 4) {
        for (std::size_t i = 0; i < size; ++i)
            to[i] = from[i];
    } else {
        std::memcpy(to, from, size);
    }
}

struct Pos {
    std::uint32_t chunk;
    std::uint32_t offset;
};

// Upper-case hex digits of `bytes`, appended to `out`.
void appendHex(std::string_view bytes, std::string &out)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.reserve(out.size() + 2 * bytes.size());
    for (const char c : bytes) {
        out.push_back(kDigits[std::uint8_t(c) >> 4]);
        out.push_back(kDigits[std::uint8_t(c) & 0xF]);
    }
}

inline std::size_t varintSize(std::uint64_t v)
{
    std::size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

inline char *putVarint(char *p, std::uint64_t v)
{
    while (v >= 0x80) {
        *p++ = char(std::uint8_t(v) | 0x80);
        v >>= 7;
    }
    *p++ = char(v);
    return p;
}

inline const char *getVarint(const char *p, std::uint64_t &v)
{
    std::uint8_t b = std::uint8_t(*p++);
    if (b < 0x80) {
        v = b;
        return p;
    }
    v = b & 0x7f;
    int shift = 7;
    do {
        b = std::uint8_t(*p++);
        v |= std::uint64_t(b & 0x7f) << shift;
        shift += 7;
    } while (b & 0x80);
    return p;
}
} // namespace

struct ResultSet::Column {
    std::vector<Chunk> chunks;
    std::vector<Pos> index; // position of every kGroup-th row
    std::vector<std::int64_t> otherSort; // ascending rows of addValueOfOtherSort()
    char *cur = nullptr;
    std::size_t curUsed = 0;
    std::size_t curCap = 0;
    std::size_t nextChunk = kFirstChunk;
    std::size_t maxChunk = kMaxChunk;
    bool hugeChunks = true;
    std::size_t allocated = 0;

    explicit Column(std::size_t columnCount)
    {
        const std::size_t share = kFillingBudget / std::max<std::size_t>(columnCount, 1);
        hugeChunks = share >= kHugeChunk;
        while (maxChunk > 64 * 1024 && maxChunk > share)
            maxChunk /= 2;
    }
    Column(const Column &) = delete;
    Column &operator=(const Column &) = delete;
    ~Column()
    {
        for (const Chunk &c : chunks)
            freeChunk(c);
    }

    void newChunk(std::size_t need)
    {
        seal();
        const bool huge = hugeChunks && allocated >= kHugeChunk && need <= kHugeChunk;
        const std::size_t size = std::max(need, nextChunk);
        if (!huge)
            nextChunk = std::min(nextChunk * 2, maxChunk);
        chunks.push_back({nullptr, 0, 0, ChunkKind::Heap});
        try {
            chunks.back() = allocateChunk(size, huge);
        } catch (...) {
            chunks.pop_back();
            throw;
        }
        cur = chunks.back().data;
        curUsed = 0;
        curCap = chunks.back().capacity;
        allocated += curCap;
    }

    // Appends one cell for row `row`; header is 0 for NULL, size + 1 otherwise.
    inline void append(std::int64_t row, std::uint64_t header, const char *data, std::size_t size)
    {
        const std::size_t need = (header < 0x80 ? 1 : varintSize(header)) + size;
        assert(size <= ResultSet::kMaxValueBytes);
        if (curCap - curUsed < need) [[unlikely]]
            newChunk(need);
        assert(curCap <= 0xFFFFFFFFu && curCap - curUsed >= need);
        if (row % kGroup == 0) [[unlikely]] {
            assert(index.size() == std::size_t(row / kGroup));
            index.push_back({std::uint32_t(chunks.size() - 1), std::uint32_t(curUsed)});
        }
        char *p = cur + curUsed;
        if (header < 0x80) [[likely]] {
            *p++ = char(header);
            copyShort(p, data, size);
        } else {
            p = putVarint(p, header);
            std::memcpy(p, data, size);
        }
        curUsed = std::size_t(p - cur) + size;
    }

    void seal()
    {
        if (!chunks.empty())
            chunks.back().used = curUsed;
    }

    // Seals the column for good and gives back the unused end of its last
    // chunk, which can be most of 2 MiB: across a wide result that is more
    // than the values themselves.
    void complete()
    {
        seal();
        if (!chunks.empty()) {
            chunks.back() = trimmedChunk(chunks.back());
            cur = nullptr;
            curUsed = curCap = 0;
        }
        index.shrink_to_fit();
        otherSort.shrink_to_fit();
    }

    bool isOtherSort(std::int64_t row) const
    {
        return !otherSort.empty() && std::binary_search(otherSort.begin(), otherSort.end(), row);
    }

    // The header and the data of the cell in `row`. Requires a sealed column
    // and a row below the row count. `chunkOut`, when given, receives the
    // chunk that holds the cell.
    const char *locate(std::int64_t row, std::uint64_t &header, std::uint32_t *chunkOut = nullptr) const
    {
        assert(row >= 0 && std::size_t(row / kGroup) < index.size());
        Pos pos = index[std::size_t(row / kGroup)];
        std::int64_t skip = row % kGroup;
        for (;;) {
            if (pos.offset >= chunks[pos.chunk].used) {
                ++pos.chunk;
                pos.offset = 0;
            }
            assert(pos.chunk < chunks.size() && pos.offset < chunks[pos.chunk].used);
            const char *base = chunks[pos.chunk].data;
            const char *p = getVarint(base + pos.offset, header);
            if (skip == 0) {
                if (chunkOut)
                    *chunkOut = pos.chunk;
                return p;
            }
            pos.offset = std::uint32_t((p - base) + (header ? header - 1 : 0));
            --skip;
        }
    }

    // The cell after the one whose data starts at `data` in `chunk`.
    const char *step(std::uint32_t &chunk, const char *data, std::uint64_t &header) const
    {
        const char *end = data + (header ? header - 1 : 0);
        if (end >= chunks[chunk].data + chunks[chunk].used) {
            ++chunk;
            end = chunks[chunk].data;
        }
        return getVarint(end, header);
    }

    std::size_t bytes() const
    {
        std::size_t total = sizeof(Column) + index.capacity() * sizeof(Pos) + chunks.capacity() * sizeof(Chunk)
                          + otherSort.capacity() * sizeof(std::int64_t);
        for (const Chunk &c : chunks)
            total += c.capacity;
        return total;
    }
};

bool isBinaryKind(FieldKind kind)
{
    return kind == FieldKind::Bytes || kind == FieldKind::VarBytes || kind == FieldKind::Blob;
}

ResultSet::ResultSet() = default;
ResultSet::~ResultSet() = default;

int ResultSet::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fieldCount(); ++i)
        if (fields[std::size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool ResultSet::isNull(std::int64_t row, int col) const
{
    assert(col >= 0 && col < fieldCount() && row >= 0 && row < rows);
    std::uint64_t header;
    columns[std::size_t(col)]->locate(row, header);
    return header == 0;
}

bool ResultSet::isBinary(std::int64_t row, int col) const
{
    assert(col >= 0 && col < fieldCount() && row >= 0 && row < rows);
    return isBinaryKind(fields[std::size_t(col)].kind) != columns[std::size_t(col)]->isOtherSort(row);
}

std::string_view ResultSet::bytes(std::int64_t row, int col) const
{
    assert(col >= 0 && col < fieldCount() && row >= 0 && row < rows);
    std::uint64_t header;
    const char *p = columns[std::size_t(col)]->locate(row, header);
    if (header == 0)
        return {};
    return {p, std::size_t(header - 1)};
}

QString ResultSet::text(std::int64_t row, int col) const
{
    const std::string_view b = bytes(row, col);
    if (isBinary(row, col)) {
        std::string hex;
        appendHex(b, hex);
        return QString::fromLatin1(hex.data(), qsizetype(hex.size()));
    }
    return textFromUtf8(b);
}

ResultSet::Cursor::Cursor(const ResultSet &result, int col, std::int64_t row)
    : column(result.columns[std::size_t(col)].get()), current(row),
      binaryKind(isBinaryKind(result.fields[std::size_t(col)].kind)),
      otherEnd(column->otherSort.data() + column->otherSort.size())
{
    data = column->locate(row, header, &chunk);
    otherNext = std::lower_bound(column->otherSort.data(), otherEnd, row);
}

void ResultSet::Cursor::next()
{
    data = column->step(chunk, data, header);
    ++current;
    if (otherNext != otherEnd && *otherNext < current)
        ++otherNext;
}

void ResultSet::Cursor::moveTo(std::int64_t row)
{
    if (row == current + 1)
        next();
    else if (row != current) {
        current = row;
        data = column->locate(row, header, &chunk);
        otherNext = std::lower_bound(column->otherSort.data(), otherEnd, row);
    }
}

std::string_view ResultSet::Cursor::textBytes(std::string &scratch) const
{
    if (!isBinary())
        return bytes();
    scratch.clear();
    appendHex(bytes(), scratch);
    return scratch;
}

std::size_t ResultSet::storageBytes() const
{
    std::size_t total = sizeof(ResultSet);
    for (const auto &c : columns)
        total += c->bytes();
    return total;
}

ResultSetBuilder::ResultSetBuilder(std::vector<FieldDef> fields, FetchProgress *progress)
    : result(new ResultSet), progress(progress)
{
    result->columns.reserve(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        result->columns.push_back(std::make_unique<ResultSet::Column>(fields.size()));
    result->fields = std::move(fields);
}

ResultSetBuilder::~ResultSetBuilder() = default;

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
    result->columns[std::size_t(nextColumn++)]->append(result->rows, std::uint64_t(size) + 1, data, size);
}

void ResultSetBuilder::addValueOfOtherSort(const char *data, std::size_t size)
{
    assert(result && nextColumn < result->fieldCount());
    ResultSet::Column &column = *result->columns[std::size_t(nextColumn)];
    addValue(data, size);
    column.otherSort.push_back(result->rows);
}

void ResultSetBuilder::addNull()
{
    assert(result && nextColumn < result->fieldCount());
    result->columns[std::size_t(nextColumn++)]->append(result->rows, 0, nullptr, 0);
}

void ResultSetBuilder::setFieldKind(int col, FieldKind kind)
{
    assert(result && col >= 0 && col < result->fieldCount());
    assert(result->columns[std::size_t(col)]->otherSort.empty());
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
    if (progress) {
        progress->rows.store(result->rows, std::memory_order_relaxed);
        if (progress->cancel && progress->cancel->requested())
            throw EDriverError(QStringLiteral("Operation canceled"), 0, QStringLiteral("HY008"));
    }
}

std::unique_ptr<ResultSet> ResultSetBuilder::finish()
{
    if (!result)
        return nullptr;
    assert(nextColumn == 0); // no row left half-filled
    for (auto &c : result->columns) {
        assert(c->index.size() == std::size_t((result->rows + kGroup - 1) / kGroup));
        c->complete();
    }
    return std::move(result);
}
