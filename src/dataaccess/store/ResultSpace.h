#pragma once

#include "dataaccess/store/ResultChunks.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <vector>

namespace resultstore {

// Where the chunks of one result come from: memory up to the budget that
// was decided when its fetch started, then a temporary file of its own in
// spillFolder(). The file has no name from the moment it exists, so nothing
// is left behind by a crash, and is mapped shared, so the kernel keeps in
// memory what is being read and writes the rest back. Every block of the
// file is allocated before its pages are written: a full disk fails the
// allocation, never a write into the mapping (which would be SIGBUS).
class ResultSpace
{
public:
    // `diskBytes`, when given, follows the file's size for the status line;
    // `rows` is the result's row count, for the message of a full disk.
    ResultSpace(std::uint64_t memoryBudget, std::atomic<std::uint64_t> *diskBytes, const std::int64_t *rows);
    // Closes the file: the system takes its space back at once. Every file
    // chunk must have been freed (freeChunk) before.
    ~ResultSpace();
    ResultSpace(const ResultSpace &) = delete;
    ResultSpace &operator=(const ResultSpace &) = delete;

    // A chunk as allocateChunk() gives it while the result's memory stays
    // within the budget, else a chunk of at least `size` bytes in the file.
    // Raises Exception when the file cannot take it: the disk would have
    // less free than its reserve, or the system refused.
    Chunk allocate(std::size_t size, bool huge);
    // A 2 MiB chunk cleared ahead of time (takeClearedChunk) where one is
    // waiting and the budget allows, else as allocate(size, false).
    Chunk allocateCleared(std::size_t size);
    // From now on, chunks in memory that are mapped come without their
    // pages (allocateLazyChunk), and none is huge.
    void mapLazily() { lazy = true; }
    // As trimmedChunk(); a file chunk gives back the blocks past its used end.
    Chunk trimmed(const Chunk &c);

    bool spilled() const { return fd >= 0; }
    std::uint64_t diskBytes() const { return fileSize; }
    std::uint64_t memoryBytes() const { return inMemory; }

    // The free space a file system keeps when a result grows on it: a tenth
    // of its size, at most 2 GiB.
    static std::uint64_t reserveOf(std::uint64_t fileSystemSize);

private:
    Chunk fileChunk(std::size_t size);
    void openFile();
    [[noreturn]] void fail(int error) const;

    std::uint64_t budget;
    std::uint64_t inMemory = 0;
    bool lazy = false;
    std::atomic<std::uint64_t> *shownDiskBytes;
    const std::int64_t *rows;
    int fd = -1;
    std::uint64_t fileSize = 0;
    QString folder;
    // Where each file chunk starts in the file, for trimming.
    struct Placed {
        const char *data;
        std::uint64_t offset;
    };
    std::vector<Placed> placed;
};

} // namespace resultstore
