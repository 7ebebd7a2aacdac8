#pragma once

// The result store's layout inside ResultSet; only its own files include this.
#include "dataaccess/store/NumberText.h"
#include "dataaccess/store/ResultChunks.h"
#include "dataaccess/store/ResultSet.h"
#include "dataaccess/store/ResultSpace.h"
#include "dataaccess/host/ResultTransfer.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

// Cell layout, per column: a varint header, then the value's bytes.
// Header 0 is NULL; 1 to 8 is an integer in that many bytes (two's
// complement, least significant first, the fewest that hold it); 9 is a
// double in its 8 bytes; n >= 10 is a text or binary value of n - 10 bytes.
// Numbers are kept as numbers because their text is what costs: SQLite's
// rendering of a REAL took more time than the rest of a fetch, and loses
// digits. A cell never spans two chunks, so bytes() can hand out a view
// into the chunk. Chunks are append-only and never reallocated; a reader
// that reaches the used end of a chunk continues at the start of the next
// one. Every kGroup rows the position of the cell is recorded, so a random
// read walks at most kGroup - 1 short headers. Offsets within a chunk are 32-bit, which is why
// a value must stay below 4 GiB. When the result is complete, the unused
// tail of each column's last chunk is given back.
//
// Invariants are checked with assert() in debug builds, as SQLite does.
namespace resultstore {

inline constexpr std::int64_t kGroup = 32;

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
    } else if (size <= 32) {
        std::memcpy(to, from, 16);
        std::memcpy(to + size - 16, from + size - 16, 16);
    } else {
        std::memcpy(to, from, size);
    }
}

struct Pos {
    std::uint32_t chunk;
    std::uint32_t offset;
};

// Upper-case hex digits of `bytes`, appended to `out`.
inline void appendHex(std::string_view bytes, std::string &out)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.reserve(out.size() + 2 * bytes.size());
    for (const char c : bytes) {
        out.push_back(kDigits[std::uint8_t(c) >> 4]);
        out.push_back(kDigits[std::uint8_t(c) & 0xF]);
    }
}

inline constexpr std::uint64_t kRealHeader = 9;
inline constexpr std::uint64_t kBytesHeader = 10;

// Bytes that follow a header.
inline std::size_t payloadSize(std::uint64_t header)
{
    return header < kRealHeader ? std::size_t(header) : header == kRealHeader ? 8 : std::size_t(header - kBytesHeader);
}

inline bool isNumberHeader(std::uint64_t header)
{
    return header != 0 && header < kBytesHeader;
}

// The integer stored in the `size` bytes at `p`.
inline std::int64_t readInteger(const char *p, std::size_t size)
{
    std::uint64_t u = 0;
    for (std::size_t i = 0; i < size; ++i)
        u |= std::uint64_t(std::uint8_t(p[i])) << (8 * i);
    const int unused = 64 - 8 * int(size);
    return std::int64_t(u << unused) >> unused;
}

inline double readReal(const char *p)
{
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The text of the value that `header` and `data` hold, which is not NULL:
// a text as stored, a binary value (`binary`) as hex digits, a number in
// its text form (NumberText.h). Hex digits and numbers are written into
// `scratch`. Every reader of a value's text comes here, so the grid, Copy,
// the filter, the search and a save all see the same text.
inline std::string_view cellText(std::uint64_t header, const char *data, bool binary, std::string &scratch)
{
    if (header >= kBytesHeader) {
        const std::string_view bytes(data, std::size_t(header - kBytesHeader));
        if (!binary)
            return bytes;
        scratch.clear();
        appendHex(bytes, scratch);
        return scratch;
    }
    scratch.resize(kNumberTextMax);
    char *end = header == kRealHeader ? writeReal(readReal(data), scratch.data())
                                      : writeInteger(readInteger(data, std::size_t(header)), scratch.data());
    scratch.resize(std::size_t(end - scratch.data()));
    return scratch;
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

// One column's cells, in chunks, with the position of every kGroup-th row.
struct StoreColumn {
    std::vector<Chunk> chunks;
    std::vector<Pos> index;              // position of every kGroup-th row
    std::vector<std::int64_t> otherSort; // ascending rows of addValueOfOtherSort()
    char *cur = nullptr;
    std::size_t curUsed = 0;
    std::size_t curCap = 0;
    std::size_t nextChunk = kFirstChunk;
    std::size_t maxChunk = kMaxChunk;
    bool hugeChunks = true;
    std::atomic<bool> hasNumbers{false}; // any value kept as a number
    std::size_t allocated = 0;
    std::size_t spillChunk = kSpillChunk;
    ResultSpace *space;
    // In a driver host: where a full chunk goes, after which its memory is
    // given back here (the chunk keeps its place in the numbering).
    ChunkSink *sink = nullptr;
    int number = 0;
    // While the window reads the result as it arrives: held exclusively
    // whenever the lists move or a chunk's used size changes (see
    // ResultSet::arriving).
    std::shared_mutex *shared = nullptr;

    StoreColumn(std::size_t columnCount, ResultSpace &space) : space(&space)
    {
        const std::size_t share = kFillingBudget / std::max<std::size_t>(columnCount, 1);
        hugeChunks = share >= kHugeChunk;
        while (maxChunk > 64 * 1024 && maxChunk > share)
            maxChunk /= 2;
        const std::size_t spillShare = kSpillFillingBudget / std::max<std::size_t>(columnCount, 1);
        while (spillChunk > 64 * 1024 && spillChunk > spillShare)
            spillChunk /= 2;
    }
    StoreColumn(const StoreColumn &) = delete;
    StoreColumn &operator=(const StoreColumn &) = delete;
    ~StoreColumn()
    {
        for (const Chunk &c : chunks)
            freeChunk(c);
    }

    // Exclusive while a reader may follow the lists; nothing otherwise.
    std::unique_lock<std::shared_mutex> moving() const
    {
        return shared ? std::unique_lock(*shared) : std::unique_lock<std::shared_mutex>();
    }

    void newChunk(std::size_t need)
    {
        const bool huge = hugeChunks && allocated >= kHugeChunk && need <= kHugeChunk;
        const std::size_t size = std::max(need, space->spilled() ? spillChunk : nextChunk);
        // A column on its way to 2 MiB chunks takes one whose pages were
        // cleared ahead, where one waits, rather than have the pages of a
        // smaller one cleared on this thread; a short column's unused end
        // goes back when the result is complete.
        const bool early = !huge && hugeChunks && size >= kMappedChunk && size <= kHugeChunk;
        if (!huge)
            nextChunk = std::min(nextChunk * 2, maxChunk);
        // A driver host's chunk goes first, so that its memory serves the next.
        if (!shared) {
            seal();
            if (sink && !chunks.empty())
                hand(chunks.back());
        }
        // Taken before the lock: a reader waits for the list, not the pages.
        const Chunk fresh = early ? space->allocateCleared(size) : space->allocate(size, huge);
        {
            const auto guard = moving();
            seal();
            try {
                chunks.push_back(fresh);
            } catch (...) {
                freeChunk(fresh);
                throw;
            }
        }
        cur = fresh.data;
        curUsed = 0;
        curCap = fresh.capacity;
        allocated += curCap;
    }

    void growIndex()
    {
        const auto guard = moving();
        index.reserve(std::max<std::size_t>(64, 2 * index.capacity()));
    }

    // Appends one cell for row `row`: `header` as in the layout above.
    inline void append(std::int64_t row, std::uint64_t header, const char *data, std::size_t size)
    {
        const std::size_t need = (header < 0x80 ? 1 : varintSize(header)) + size;
        assert(size <= ResultSet::kMaxValueBytes && payloadSize(header) == size);
        if (curCap - curUsed < need) [[unlikely]]
            newChunk(need);
        assert(curCap <= 0xFFFFFFFFu && curCap - curUsed >= need);
        if (row % kGroup == 0) [[unlikely]] {
            assert(index.size() == std::size_t(row / kGroup));
            if (shared && index.size() == index.capacity())
                growIndex();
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

    // Gives a sealed chunk to the sink and frees it.
    void hand(Chunk &c)
    {
        sink->chunkSealed(number, c.data, c.used);
        freeChunk(c);
        c.data = nullptr;
        c.capacity = 0;
    }

    void markNumbers()
    {
        if (!hasNumbers.load(std::memory_order_relaxed)) [[unlikely]]
            hasNumbers.store(true, std::memory_order_relaxed);
    }

    // Room for a number's cell of any size, on a row that records no
    // position: its bytes go in as one 8-byte move. The bytes past a short
    // integer's end lie beyond the used end, where the next cell goes.
    bool roomForNumber(std::int64_t row) const
    {
        return std::endian::native == std::endian::little && curCap - curUsed >= 1 + 8 && row % kGroup != 0;
    }

    void appendInteger(std::int64_t row, std::int64_t value)
    {
        // Bits the value needs with its sign, then whole bytes of them.
        const std::uint64_t magnitude = std::uint64_t(value ^ (value >> 63));
        const std::size_t size = std::size_t(64 - std::countl_zero(magnitude) + 8) / 8;
        if (roomForNumber(row)) [[likely]] {
            markNumbers();
            char *p = cur + curUsed;
            *p = char(size);
            std::memcpy(p + 1, &value, 8);
            curUsed += 1 + size;
            return;
        }
        char bytes[8];
        for (std::size_t i = 0; i < 8; ++i)
            bytes[i] = char(std::uint64_t(value) >> (8 * i));
        markNumbers();
        append(row, size, bytes, size);
    }

    void appendReal(std::int64_t row, double value)
    {
        if (roomForNumber(row)) [[likely]] {
            markNumbers();
            char *p = cur + curUsed;
            *p = char(kRealHeader);
            std::memcpy(p + 1, &value, 8);
            curUsed += 1 + 8;
            return;
        }
        char bytes[8];
        std::memcpy(bytes, &value, sizeof bytes);
        markNumbers();
        append(row, kRealHeader, bytes, sizeof bytes);
    }

    // Atomic: while a result arrives, readers on another thread follow the
    // last chunk's used size (see ResultSet::arriving).
    void seal()
    {
        if (!chunks.empty())
            std::atomic_ref(chunks.back().used).store(curUsed, std::memory_order_relaxed);
    }

    // Seals the column for good and gives back the unused end of its last
    // chunk, which can be most of 2 MiB: across a wide result that is more
    // than the values themselves.
    void complete()
    {
        seal();
        if (!chunks.empty()) {
            chunks.back() = space->trimmed(chunks.back());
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

    // Whether the value in `row` is binary: a number never is, and otherwise
    // the column's kind says unless the value is of the other sort. For NULL
    // it follows the kind.
    bool isBinary(std::int64_t row, bool binaryKind) const
    {
        if (binaryKind == isOtherSort(row))
            return false;
        if (!hasNumbers)
            return true;
        std::uint64_t header;
        locate(row, header);
        return !isNumberHeader(header);
    }

    std::size_t usedOf(std::uint32_t chunk) const
    {
        return std::atomic_ref(const_cast<std::size_t &>(chunks[chunk].used)).load(std::memory_order_relaxed);
    }

    // The header and the data of the cell in `row`. Requires a sealed column
    // and a row below the row count. `chunkOut`, when given, receives the
    // chunk that holds the cell.
    const char *locate(std::int64_t row, std::uint64_t &header, std::uint32_t *chunkOut = nullptr) const
    {
        // (The row is checked against the readable rows by the caller: while
        // a result arrives the list's size moves under a reader.)
        assert(row >= 0);
        Pos pos = index[std::size_t(row / kGroup)];
        std::int64_t skip = row % kGroup;
        for (;;) {
            if (pos.offset >= usedOf(pos.chunk)) {
                ++pos.chunk;
                pos.offset = 0;
            }
            assert(pos.chunk < chunks.size() && pos.offset < usedOf(pos.chunk));
            const char *base = chunks[pos.chunk].data;
            const char *p = getVarint(base + pos.offset, header);
            if (skip == 0) {
                if (chunkOut)
                    *chunkOut = pos.chunk;
                return p;
            }
            pos.offset = std::uint32_t((p - base) + payloadSize(header));
            --skip;
        }
    }

    // The cell after the one whose data starts at `data` in `chunk`.
    const char *step(std::uint32_t &chunk, const char *data, std::uint64_t &header) const
    {
        const char *end = data + payloadSize(header);
        if (end >= chunks[chunk].data + usedOf(chunk)) {
            ++chunk;
            end = chunks[chunk].data;
        }
        return getVarint(end, header);
    }

    std::size_t bytes() const
    {
        std::size_t total = sizeof(StoreColumn) + index.capacity() * sizeof(Pos) + chunks.capacity() * sizeof(Chunk)
                            + otherSort.capacity() * sizeof(std::int64_t);
        for (const Chunk &c : chunks)
            total += c.capacity;
        return total;
    }
};

} // namespace resultstore

struct ResultSet::Column : resultstore::StoreColumn {
    using StoreColumn::StoreColumn;
};
