#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The one thread on which a driver host makes every call into its driver
// but the cancel, from the opening to the closing, one job at a time. A
// driver may keep its connection's lock after a call it refused (MariaDB's
// does after a lone END): a lock kept by a thread that has ended can never
// be taken again, while the thread that keeps it takes it again as often as
// it likes (the lock is recursive), as a one-thread client such as isql
// always does.
//
// A script sends its next statement a moment after the last one's answer:
// for kSpin after a job the thread watches for the next one instead of
// sleeping, since waking a sleeping thread costs about as much as a short
// statement's round trip to its server.
class DriverThread
{
public:
    static constexpr std::chrono::microseconds kSpin{1000};

    DriverThread();
    // Never joined: the host ends with _exit, maybe while a job is still in
    // the driver.
    ~DriverThread() { worker.detach(); }
    DriverThread(const DriverThread &) = delete;
    DriverThread &operator=(const DriverThread &) = delete;

    // Waits for the job in progress, if any, then hands `job` over.
    void start(std::function<void()> job);
    // Waits until no job runs.
    void waitIdle();
    // True from start() until that job has ended.
    bool busy() const { return running.load(); }

private:
    void loop();
    // Watches `running` for a while before waiting for it under the lock.
    void waitIdleLocked(std::unique_lock<std::mutex> &guard);

    std::mutex lock;
    std::condition_variable changed;
    std::function<void()> next;
    std::atomic<bool> pending{false}; // `next` holds a job
    std::atomic<bool> running{false};
    bool workerAsleep = false; // waits on `changed` for a job
    int idleWaiters = 0;       // wait on `changed` for the job's end
    std::thread worker;
};

// Calls `done` until it holds or `budget` has passed; its last answer.
// Every few microseconds it lets another thread of the same core run: on a
// machine of two cores the server or the driver may need it.
template <typename Done>
bool spinFor(std::chrono::microseconds budget, Done done)
{
    const auto until = std::chrono::steady_clock::now() + budget;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done())
                return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= until)
            return done();
        std::this_thread::yield();
    }
}
