#pragma once

#include "dataaccess/host/HostChannel.h"
#include "dataaccess/store/ResultChunks.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

// Sends a driver host's full chunks to the window on a thread of its own,
// in the order they come, so that the fetch goes on while the channel
// copies them: writing them from the fetch's thread took a twentieth of a
// long-text fetch. Only a few wait at a time, so a window that reads
// slowly holds the fetch back as the channel itself would.
class ChunkSender
{
public:
    // `gone` runs on the sending thread when the channel has no other end.
    ChunkSender(hostchannel::Channel &channel, void (*gone)());
    // Never joined: the host ends with _exit.
    ~ChunkSender() { worker.detach(); }
    ChunkSender(const ChunkSender &) = delete;
    ChunkSender &operator=(const ChunkSender &) = delete;

    // Takes `chunk` (its used bytes go, then it is freed), waiting while
    // the queue is full.
    void send(int column, const resultstore::Chunk &chunk);
    // Waits until every chunk given has been sent: a message that must
    // follow them goes after this.
    void drain();

private:
    static constexpr std::size_t kWaiting = 8;
    struct Queued {
        std::uint32_t column;
        resultstore::Chunk chunk;
    };
    void loop();

    hostchannel::Channel &channel;
    void (*gone)();
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Queued> queue;
    bool sending = false; // the front chunk is being written
    std::thread worker;
};
