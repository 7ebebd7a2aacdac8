#pragma once

#include <cstddef>
#include <cstdint>

// The memory of the result store: the byte chunks that its columns fill.
namespace resultstore {

inline constexpr std::size_t kFirstChunk = 256;
inline constexpr std::size_t kMaxChunk = 1024 * 1024;
// Chunks from this size on are mapped with their pages populated in one
// call: taking a page fault per 4 KiB while filling them cost more than the
// copying itself.
inline constexpr std::size_t kMappedChunk = 128 * 1024;
// Once a column holds this much, it grows by chunks of this size, their
// pages cleared ahead of time on a thread of their own (or, with the hint
// below, transparent huge pages). The last, partly filled chunk of a column is the fixed overhead
// this buys.
inline constexpr std::size_t kHugeChunk = 2 * 1024 * 1024;
// Every column's chunk in progress is resident before it is full, so across
// a wide result the tails add up (200 columns x 2 MiB is more than the
// values of 40,000 rows of 80 bytes). The columns share this much for the
// chunks they fill at a time; a narrow result keeps the large chunks.
inline constexpr std::size_t kFillingBudget = 64 * 1024 * 1024;

// A driver host sends each chunk as soon as it is full and frees it, so its
// chunks are only a unit of transfer: this size keeps a wide result's
// columns from holding many huge chunks each on their way in the host,
// and is large enough that a message per chunk costs nothing. Below
// kMappedChunk, the memory of a chunk sent is taken again for the next one;
// a mapped chunk was new pages every time, cleared by the kernel (50 ms
// of a million-row fetch). The window gathers them into chunks of its own
// sizes.
inline constexpr std::size_t kTransferChunk = 64 * 1024;

// Once a result spills to its file, each column's chunks there grow to this
// size (less for a wide result, see kSpillFillingBudget): every chunk is a
// mapping of its own, and a process may hold only about 65,000 of them.
inline constexpr std::size_t kSpillChunk = 8 * 1024 * 1024;
// The file space that the columns' unfilled chunk tails may take together.
inline constexpr std::size_t kSpillFillingBudget = 256 * 1024 * 1024;

// File: a part of the result's temporary file, mapped (see ResultSpace).
enum class ChunkKind : std::uint8_t { Heap, Mapped, Huge, File };

struct Chunk {
    char *data;
    std::size_t capacity;
    std::size_t used;
    ChunkKind kind;
};

// A chunk of at least `size` bytes; with `huge`, a 2 MiB chunk, in one huge
// page where the kernel allows and the hint below is on. Raises
// std::bad_alloc when memory runs out.
Chunk allocateChunk(std::size_t size, bool huge);
// A 2 MiB chunk whose pages were cleared ahead of time, when one is
// waiting (and the hint below is off); else a chunk with null data.
Chunk takeClearedChunk();
// Whether 2 MiB chunks ask the kernel for a huge page (MADV_HUGEPAGE).
// Process-wide; for the fetch benchmark, which measures both.
void setHugePageHint(bool on);
bool hugePageHint();
// A chunk of `size` bytes whose pages come as they are first written, for
// chunks that are filled a large piece at a time (see kTransferChunk): only
// what is written is resident.
Chunk allocateLazyChunk(std::size_t size);
void freeChunk(const Chunk &c);
// A chunk of just the used bytes of `c`, which is freed. The copy is made
// in ordinary pages: a huge page is not split up by unmapping part of it
// until the kernel gets round to it. A chunk of ordinary mapped pages gives
// back its unused pages where it lies.
Chunk trimmedChunk(const Chunk &c);

} // namespace resultstore
