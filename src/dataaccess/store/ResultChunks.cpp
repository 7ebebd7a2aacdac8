#include "dataaccess/store/ResultChunks.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace resultstore {

namespace {

// Off: with the kernel's defrag on madvise, a hinted region's first touch
// waits for a huge page to be compacted and cleared; measured, a process's
// first fetch of 16 million rows took 1.4 times as long with the hint, and
// a re-fetch gained nothing from it.
std::atomic<bool> hugePages{false};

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

// 2 MiB chunks whose pages a thread of their own has cleared ahead of the
// fetch that takes them: the kernel's clearing of fresh pages was a fifth
// of a large fetch's time, and it goes on beside the fetch instead.
class ClearedChunks
{
public:
    static ClearedChunks &instance()
    {
        static ClearedChunks *chunks = new ClearedChunks; // never joined: it ends with the process
        return *chunks;
    }

    // A cleared chunk, or null when none is ready; asks for more either way.
    char *take()
    {
        std::lock_guard lock(mutex);
        wanted = true;
        wake.notify_one();
        if (ready.empty())
            return nullptr;
        char *chunk = ready.back();
        ready.pop_back();
        return chunk;
    }

private:
    // Few: they are resident while they wait, and a fetch takes one every
    // few milliseconds at most.
    static constexpr std::size_t kKept = 4;

    ClearedChunks()
    {
        std::thread([this] { fill(); }).detach();
    }

    void fill()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return wanted && ready.size() < kKept; });
            lock.unlock();
            void *p
                = mmap(nullptr, kHugeChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            lock.lock();
            if (p == MAP_FAILED) {
                wanted = false; // memory is short: the fetch maps its own, and fails there
                continue;
            }
            ready.push_back(static_cast<char *>(p));
            if (ready.size() >= kKept)
                wanted = false;
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<char *> ready;
    bool wanted = false;
};

} // namespace

void setHugePageHint(bool on)
{
    hugePages.store(on, std::memory_order_relaxed);
}

bool hugePageHint()
{
    return hugePages.load(std::memory_order_relaxed);
}

Chunk allocateChunk(std::size_t size, bool huge)
{
    if (huge && !hugePageHint()) {
        char *cleared = ClearedChunks::instance().take();
        return {cleared ? cleared : mapPages(kHugeChunk, MAP_POPULATE), kHugeChunk, 0, ChunkKind::Mapped};
    }
    if (huge)
        return {mapHugeChunk(), kHugeChunk, 0, ChunkKind::Huge};
    if (size >= kMappedChunk)
        return {mapPages(size, MAP_POPULATE), size, 0, ChunkKind::Mapped};
    return {new char[size], size, 0, ChunkKind::Heap}; // uninitialised on purpose
}

Chunk takeClearedChunk()
{
    if (hugePageHint())
        return {nullptr, 0, 0, ChunkKind::Mapped};
    char *cleared = ClearedChunks::instance().take();
    return {cleared, cleared ? kHugeChunk : 0, 0, ChunkKind::Mapped};
}

Chunk allocateLazyChunk(std::size_t size)
{
    return {mapPages(size, 0), size, 0, ChunkKind::Mapped};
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

Chunk trimmedChunk(const Chunk &c)
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    if (c.capacity - c.used < page)
        return c;
    if (c.kind == ChunkKind::Mapped) {
        const std::size_t keep = std::max((c.used + page - 1) / page, std::size_t(1)) * page;
        munmap(c.data + keep, c.capacity - keep);
        return {c.data, keep, c.used, ChunkKind::Mapped};
    }
    Chunk small;
    if (c.used < kMappedChunk) {
        small = {new char[std::max<std::size_t>(c.used, 1)], std::max<std::size_t>(c.used, 1), c.used, ChunkKind::Heap};
    } else {
        const std::size_t size = (c.used + page - 1) / page * page;
        small = {mapPages(size, 0), size, c.used, ChunkKind::Mapped};
    }
    std::memcpy(small.data, c.data, c.used);
    freeChunk(c);
    return small;
}

} // namespace resultstore
