#include "execution/StatementWait.h"

#include "dataaccess/Connection.h"
#include "ui/InputBlock.h"
#include "ui/TemporaryStatus.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A run shorter than this shows nothing new: no paint, no count.
constexpr auto kQuietWait = 300ms;
// The longest a paint or a key waits while the loop sleeps.
constexpr auto kPollInterval = 15ms;
// How often the row count is shown.
constexpr auto kCountInterval = 250ms;
// A cancel that fell between two driver calls is lost; repeat it this often.
constexpr auto kCancelRepeat = 500ms;

// The statement on its own thread; the destructor joins it.
class Worker
{
public:
    explicit Worker(const std::function<void()> &work)
        : thread([this, &work] {
              work();
              std::lock_guard lock(mutex);
              done = true;
              ended.notify_all();
          })
    {
    }
    ~Worker() { thread.join(); }

    // True once the work has ended; waits at most `timeout` for it.
    bool waitFor(Clock::duration timeout)
    {
        std::unique_lock lock(mutex);
        return ended.wait_for(lock, timeout, [this] { return done; });
    }

private:
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread thread; // last: starts once the members above exist
};

// The running count in the status field.
class RowCountStatus
{
public:
    explicit RowCountStatus(QLineEdit *status) : status(status) {}

    void show(std::int64_t rows)
    {
        status.show(rows == 0 ? QStringLiteral("Running... (Esc cancels)")
                              : QStringLiteral("Fetching... %1 %2 (Esc cancels)")
                                    .arg(QLocale(QLocale::English).toString(qlonglong(rows)),
                                         rows == 1 ? QStringLiteral("row") : QStringLiteral("rows")));
    }

private:
    TemporaryStatus status;
};
} // namespace

void runStatementInBackground(QWidget *window, Connection *connection, QLineEdit *status,
                              const std::function<void()> &statement)
{
    bool closeRequested = false;
    {
        Worker worker(statement);
        if (worker.waitFor(kQuietWait))
            return;

        // Views lay themselves out on a zero timer, which would wait for the
        // end of the run and leave the grid painted as it was before it.
        for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>())
            view->doItemsLayout();
        Clock::time_point lastCancel;
        auto cancel = [connection, &lastCancel] {
            lastCancel = Clock::now();
            connection->cancel();
        };
        InputBlock block(window, cancel);
        RowCountStatus count(status);
        Clock::time_point lastCount;
        do {
            if (Clock::now() - lastCount >= kCountInterval) {
                count.show(connection->fetchedRows());
                lastCount = Clock::now();
            }
            // Timers wait, as they did while the GUI thread itself ran the
            // statement: a script tick or the start-up timer must not start
            // another command in the middle of this one.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers);
            // A cancel that fell between two driver calls is lost: send it again.
            if (block.cancelled() && Clock::now() - lastCancel >= kCancelRepeat)
                cancel();
        } while (!worker.waitFor(kPollInterval));
        closeRequested = block.closeRequested();
    }
    // After the handler that started the run has ended, as a close that
    // waited for a busy window would come.
    if (closeRequested)
        InputBlock::closeLater(window);
}
