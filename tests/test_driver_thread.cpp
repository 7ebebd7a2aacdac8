// The driver host's one driver thread: every job runs on it, one at a
// time, in the order handed over, whether the thread still watches for the
// next job or has gone to sleep; waitIdle() returns only once the job has
// ended, whether it ends while watched or after the watch gave up.
#include "dataaccess/host/DriverThread.h"

#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

class TestDriverThread : public QObject
{
    Q_OBJECT
private slots:
    void jobsInOrderOnOneThread_data();
    void jobsInOrderOnOneThread();
    void waitIdleWaitsForTheJob_data();
    void waitIdleWaitsForTheJob();
};

namespace {
// Longer than the thread's watch for its next job: it sleeps meanwhile.
const auto kPastTheWatch = DriverThread::kSpin * 3;

// As in the host, the thread lives until the process ends: it is never
// joined, and its object must outlive it.
DriverThread &sharedDriver()
{
    static DriverThread *driver = new DriverThread;
    return *driver;
}
} // namespace

void TestDriverThread::jobsInOrderOnOneThread_data()
{
    QTest::addColumn<int>("pauseEvery"); // 0: never
    QTest::newRow("back to back") << 0;
    QTest::newRow("each after the watch") << 1;
    QTest::newRow("some after the watch") << 7;
}

void TestDriverThread::jobsInOrderOnOneThread()
{
    QFETCH(int, pauseEvery);
    DriverThread &driver = sharedDriver();
    constexpr int kJobs = 200;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < kJobs; ++i) {
        if (pauseEvery && i % pauseEvery == 0)
            std::this_thread::sleep_for(kPastTheWatch);
        driver.start([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    }
    driver.waitIdle();
    QVERIFY(!driver.busy());
    QCOMPARE(int(order.size()), kJobs);
    for (int i = 0; i < kJobs; ++i)
        QCOMPARE(order[std::size_t(i)], i);
    QVERIFY(threads.front() != std::this_thread::get_id());
    for (const std::thread::id &t : threads)
        QVERIFY(t == threads.front());
}

void TestDriverThread::waitIdleWaitsForTheJob_data()
{
    QTest::addColumn<bool>("longJob");
    QTest::newRow("ends while watched") << false;
    QTest::newRow("ends after the watch") << true;
}

void TestDriverThread::waitIdleWaitsForTheJob()
{
    QFETCH(bool, longJob);
    DriverThread &driver = sharedDriver();
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> ended{false};
        driver.start([&] {
            if (longJob)
                std::this_thread::sleep_for(kPastTheWatch);
            ended = true;
        });
        QVERIFY(driver.busy() || ended);
        driver.waitIdle();
        QVERIFY(ended);
        QVERIFY(!driver.busy());
    }
}

QTEST_GUILESS_MAIN(TestDriverThread)
#include "test_driver_thread.moc"
