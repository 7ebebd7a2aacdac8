#include "dataaccess/DetachedWork.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
std::mutex lock;
std::condition_variable ended;
int running = 0;
} // namespace

void startDetached(std::function<void()> work)
{
    {
        std::lock_guard guard(lock);
        ++running;
    }
    std::thread([work = std::move(work)]() mutable {
        try {
            work();
        } catch (...) {
            // Nobody is left to tell.
        }
        work = nullptr; // what it owns goes before it counts as ended
        std::lock_guard guard(lock);
        --running;
        ended.notify_all();
    }).detach();
}

bool waitForDetachedWork(std::chrono::milliseconds timeout)
{
    std::unique_lock guard(lock);
    return ended.wait_for(guard, timeout, [] { return running == 0; });
}
